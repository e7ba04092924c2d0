// Paints the program's three images and writes them as 24-bit BMP files:
//   makeart <folder>   writes <folder>/BUBDRIV.EBF, clouder.bmp, SEEGRASS.BMP
// Everything is computed from fixed numbers, so the output is the same on
// every run. Pure blue (0, 0, 255) marks the transparent parts of the sprite
// and of the dune layer; no visible pixel is ever pure blue.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The painters fill an Image with floating-point colours from back to front, so whatever is drawn
// later covers what lies beneath, and writeBmp turns the result into bytes. The sky and dune
// painters each seed their own Sequence, so neither picture affects the other, but within a
// picture the order of the draws decides every shape that follows. Both wide layers join up at
// their left and right edges because their waves have whole periods and their clouds and grass are
// written with wrapped x.
constexpr double pi = 3.14159265358979323846;

// Channels run from 0 to 255 but stay fractional and may overshoot while painting; writeBmp clamps
// and rounds them.
struct Colour {
    double r, g, b;
};

// Compared exactly, before rounding, so a pixel counts as transparent only while it holds
// precisely these values.
const Colour transparent{0, 0, 255};

Colour mix(Colour a, Colour b, double t)
{
    // Without the clamp, a weight outside 0 to 1 would run past the end colours.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scaled(Colour c, double factor)
{
    return {c.r * factor, c.g * factor, c.b * factor};
}

double smoothstep(double edge0, double edge1, double x)
{
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

struct Image {
    int width, height;
    std::vector<Colour> pixels;
    Image(int w, int h, Colour fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    // Rows are stored top to bottom with no range check, so both coordinates must already lie
    // inside the image.
    Colour& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    // x wraps around, so whatever is painted tiles seamlessly side by side.
    Colour& wrapped(int x, int y) { return at(((x % width) + width) % width, y); }
    // Only x wraps, so rows have to pass this test before wrapped is called.
    bool inside(int y) const { return y >= 0 && y < height; }
};

// A tiny fixed pseudo-random sequence, the same on every machine.
struct Sequence {
    uint32_t state;
    double next()
    {
        // Unsigned overflow wraps modulo 2^32, and the sequence depends on it.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, so the result is at least 0 and always below 1; int(next() * 4)
        // can therefore only be 0 to 3.
        return (state >> 8) / double(1u << 24);
    }
};

void writeBmp(const std::string& path, const Image& image)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    const int rowSize = (image.width * 3 + 3) / 4 * 4;
    const uint32_t dataSize = uint32_t(rowSize) * image.height;
    // A 14-byte file header and a 40-byte info header come before the pixels. The zero fill also
    // supplies the row padding and the header fields not set below.
    std::vector<uint8_t> file(54 + dataSize, 0);
    // BMP numbers are little-endian; writing them byte by byte gives the same file on any host.
    auto put16 = [&](size_t at, uint32_t v) { file[at] = uint8_t(v); file[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(image.width));
    // A positive height declares the rows as bottom-up, which must match the row order used in the
    // loop below.
    put32(22, uint32_t(image.height));
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = &file[54 + size_t(image.height - 1 - y) * rowSize]; // bottom-up
        for (int x = 0; x < image.width; ++x) {
            const Colour& c = image.pixels[size_t(y) * image.width + x];
            auto level = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
            uint8_t r = level(c.r), g = level(c.g), b = level(c.b);
            // Tested on the unrounded colour: a painted (0.2, 0, 254.8) is not transparent, yet
            // would round to the marker.
            bool isTransparent = c.r == transparent.r && c.g == transparent.g && c.b == transparent.b;
            if (!isTransparent && r == 0 && g == 0 && b == 255)
                b = 254; // a visible pixel never turns into the transparent colour
            row[x * 3] = b;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = r;
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // fclose is checked too, because buffered data may fail to reach the disk only at that point.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// --- Far layer: sky, clouds and the sea at the horizon ----------------------

void paintCloud(Image& image, double cx, double cy, double size, Sequence& random)
{
    // A cloud is a cluster of soft puffs, flat at the bottom, lit from above.
    struct Puff {
        double x, y, r;
    };
    std::vector<Puff> puffs;
    // Gives 5 to 8 puffs.
    int count = 5 + int(random.next() * 4);
    for (int i = 0; i < count; ++i) {
        double along = (i + 0.5) / count - 0.5;
        // Puffs shrink towards the ends: with five of them, along runs from -0.4 to 0.4, so the
        // base radius is 0.65 of size in the middle and 0.41 at the ends.
        double r = size * (0.35 + 0.3 * (1 - std::fabs(along) * 2) + 0.15 * random.next());
        puffs.push_back({cx + along * size * 2.2, cy - r * 0.35 + random.next() * size * 0.1, r});
    }
    // The box is wider than the puffs can reach and may cross the image edge: the cloud at x = 610
    // with size 26 runs to 662, which wraps to column 22.
    const int left = int(cx - size * 2), right = int(cx + size * 2);
    const int top = int(cy - size * 1.3), bottom = int(cy + size * 0.5);
    for (int y = top; y <= bottom; ++y) {
        if (!image.inside(y))
            continue;
        for (int x = left; x <= right; ++x) {
            double density = 0;
            for (const Puff& p : puffs) {
                double d = std::hypot(x - p.x, (y - p.y) * 1.15) / p.r;
                // Taking the maximum rather than the sum merges overlapping puffs without bright
                // seams; density is 1 at a puff's centre and 0 at its rim.
                density = std::max(density, 1 - d);
            }
            // Falling edges: full cover above cy + 0.1 * size, fading to nothing at cy + 0.45 *
            // size.
            double flatBottom = smoothstep(cy + size * 0.45, cy + size * 0.1, y);
            double cover = smoothstep(0.0, 0.25, density) * flatBottom;
            if (cover <= 0)
                continue;
            double light = smoothstep(cy + size * 0.4, cy - size * 0.9, y);
            Colour shade = mix(Colour{196, 206, 226}, Colour{255, 255, 252}, light);
            Colour& pixel = image.wrapped(x, y);
            pixel = mix(pixel, shade, cover * 0.96);
        }
    }
}

Image paintSkyLayer()
{
    const int width = 640, height = 344, horizon = 236;
    Image image(width, height, Colour{0, 0, 0});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Colour colour;
            if (y < horizon) {
                double t = double(y) / horizon;
                colour = mix(Colour{58, 112, 196}, Colour{150, 196, 232}, std::pow(t, 0.8));
                colour = mix(colour, Colour{250, 222, 190}, smoothstep(0.82, 1.0, t) * 0.5); // warm haze
            } else {
                double t = double(y - horizon) / (height - horizon);
                colour = mix(Colour{86, 150, 180}, Colour{24, 78, 110}, std::pow(t, 0.7));
                // Gentle glints on the water, periodic across the width.
                double glint = std::sin(x * 2 * pi * 9 / width + y * 0.9) * std::sin(x * 2 * pi * 4 / width - y * 0.35);
                // Only crests above 0.55 show, with a weight of at most 0.36, and they fade out
                // towards the bottom of the image.
                colour = mix(colour, Colour{200, 230, 236}, std::max(0.0, glint - 0.55) * 0.8 * (1 - t));
            }
            image.at(x, y) = colour;
        }
    Sequence random{20261220};
    struct {
        double x, y, size;
    } clouds[] = {{70, 60, 34}, {250, 112, 22}, {395, 44, 40}, {540, 150, 18}, {610, 95, 26}, {170, 185, 14}};
    // All clouds share one sequence, so adding or reordering entries reshapes the clouds that come
    // after.
    for (const auto& c : clouds)
        paintCloud(image, c.x, c.y, c.size, random);
    return image;
}

// --- Near layer: dunes with sea grass --------------------------------------

Image paintDuneLayer()
{
    const int width = 560, height = 390;
    Image image(width, height, transparent);
    auto wave = [&](int x, int periods, double phase) { return std::sin(x * 2 * pi * periods / width + phase); };
    // The dune's outline, as a depth below the layer's top; whole periods keep it seamless.
    auto ridge = [&](int x) { return 88 + 22 * wave(x, 2, 0.6) + 11 * wave(x, 3, 2.1) + 5 * wave(x, 7, 4.0); };
    for (int x = 0; x < width; ++x) {
        // The three amplitudes add up to 38, so the outline stays between rows 50 and 126, inside
        // the image.
        int top = int(ridge(x));
        for (int y = top; y < height; ++y) {
            double depth = double(y - top) / (height - top);
            Colour sand = mix(Colour{236, 212, 160}, Colour{176, 140, 92}, std::pow(depth, 0.6));
            // The side facing away from the light is a little darker.
            double slope = ridge(x + 1) - ridge(x - 1);
            // A positive slope means the ground drops to the right, since y grows downwards; that
            // side is darkened by up to 12 percent, the other brightened by up to 8.
            sand = scaled(sand, 1.0 - std::clamp(slope * 0.05, -0.08, 0.12));
            // Wind ripples in the sand.
            double ripple = std::sin((y - top) * 0.55 + wave(x, 5, 1.0) * 3.0);
            sand = scaled(sand, 1.0 + 0.035 * ripple * (1 - depth));
            image.at(x, y) = sand;
        }
        // A second, lower dune in front.
        int front = int(250 + 16 * wave(x, 1, 3.5) + 8 * wave(x, 4, 0.2));
        // The front outline stays between rows 226 and 274, below the ridge, so this overwrites
        // sand that is already painted.
        for (int y = front; y < height; ++y) {
            double depth = double(y - front) / (height - front);
            image.at(x, y) = mix(Colour{222, 190, 132}, Colour{150, 112, 70}, std::pow(depth, 0.5));
        }
    }
    // Tufts of sea grass along both ridges: curved blades, drawn with wrap.
    Sequence random{8675309};
    // Each tuft takes one random number and each blade five more, so changing the number of draws
    // alters all later tufts.
    auto paintTuft = [&](double baseX, double baseY, double tallness) {
        int blades = 7 + int(random.next() * 6);
        for (int b = 0; b < blades; ++b) {
            double lean = (random.next() - 0.5) * 1.4 + 0.25; // the wind comes from the left
            double length = tallness * (0.55 + 0.45 * random.next());
            Colour tip = mix(Colour{196, 206, 120}, Colour{232, 220, 150}, random.next());
            Colour root = mix(Colour{70, 112, 58}, Colour{96, 132, 64}, random.next());
            double start = baseX + (random.next() - 0.5) * 10;
            for (int step = 0; step <= int(length); ++step) {
                double t = step / length;
                // The square keeps the root upright and bends the tip most: a blade 40 long with
                // lean 0.5 has shifted 5 pixels halfway up and 20 at the tip.
                double x = start + lean * length * t * t;
                int y = int(baseY - step);
                double thickness = 2.2 * (1 - t) + 0.6;
                // Scans whole columns around the blade's centre; the test inside then keeps those
                // within half the thickness, which tapers from 2.8 to 0.6.
                for (int dx = int(std::floor(x - thickness / 2)); dx <= int(std::ceil(x + thickness / 2)); ++dx)
                    if (image.inside(y) && std::fabs(dx - x) <= thickness / 2 + 0.01)
                        image.wrapped(dx, y) = mix(root, tip, t);
            }
        }
    };
    for (int i = 0; i < 14; ++i) {
        double x = i * width / 14.0 + random.next() * 20;
        // Six pixels below the outline, so the roots sit in the sand instead of floating on the
        // crest.
        paintTuft(x, ridge(int(x) % width) + 6, 34 + random.next() * 26);
    }
    for (int i = 0; i < 9; ++i) {
        double x = i * width / 9.0 + 15 + random.next() * 30;
        // Repeats the formula of the front dune's outline, so the two must be changed together.
        paintTuft(x, 250 + 16 * wave(int(x) % width, 1, 3.5) + 8 * wave(int(x) % width, 4, 0.2) + 8,
                  42 + random.next() * 30);
    }
    return image;
}

// --- The sprite: a little buggy with a bubble cockpit ----------------------

Image paintBuggy()
{
    const int width = 64, height = 44;
    Image image(width, height, transparent);
    // Calls shade with the offset from the centre in units of the radii, so dx and dy run from -1
    // to 1 whatever the ellipse's size. Scanning the whole image clips shapes at its border.
    auto fillEllipse = [&](double cx, double cy, double rx, double ry, auto shade) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The half pixel measures from pixel centres, which keeps the ellipses
                // symmetrical.
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1)
                    image.at(x, y) = shade(dx, dy);
            }
    };
    // Glass bubble with a round-headed driver inside.
    fillEllipse(30, 17, 14, 13, [](double dx, double dy) {
        Colour glass = mix(Colour{170, 226, 240}, Colour{92, 160, 196}, (dy + 1) / 2);
        if (std::hypot(dx + 0.4, dy + 0.45) < 0.25)
            glass = Colour{246, 252, 255}; // highlight
        return glass;
    });
    fillEllipse(33, 19, 5.5, 5.5, [](double dx, double dy) {
        return mix(Colour{255, 214, 170}, Colour{214, 150, 110}, (dx + dy + 2) / 4);
    });
    fillEllipse(33, 15.5, 5.8, 3.0, [](double, double) { return Colour{60, 44, 40}; }); // hair
    // Body: a rounded wedge, lighter on top.
    for (int y = 22; y < 35; ++y)
        for (int x = 4; x < 62; ++x) {
            // Rounds the nose by distance from (54, 28): at row 28 the body reaches x = 61 at
            // distance 7, while at row 22 x = 58 is already 7.7 away and skipped.
            double noseRound = x > 54 ? std::hypot(x - 54.0, (y - 28.0) * 1.1) : 0;
            double tailRound = x < 9 ? std::hypot(9.0 - x, (y - 29.0) * 1.3) : 0;
            if (noseRound > 7.5 || tailRound > 6.0)
                continue;
            double t = (y - 22) / 13.0;
            Colour paint = mix(Colour{250, 110, 70}, Colour{178, 40, 38}, t);
            if (y == 25 && x > 10 && x < 52)
                paint = Colour{255, 210, 90}; // stripe
            image.at(x, y) = paint;
        }
    // Headlight and exhaust.
    fillEllipse(59.5, 26.5, 1.8, 1.8, [](double, double) { return Colour{255, 246, 170}; });
    fillEllipse(4.5, 31, 2.0, 1.5, [](double, double) { return Colour{90, 90, 96}; });
    // Wheels: tyre, rim, hub.
    for (double cx : {16.0, 48.0})
        fillEllipse(cx, 35, 8.5, 8.5, [](double dx, double dy) {
            // Drawn last so the wheels cover the body; r is a fraction of the 8.5 pixel radius,
            // putting the rim's outer edge at about 5.3 pixels.
            double r = std::hypot(dx, dy);
            if (r > 0.62)
                return mix(Colour{58, 58, 66}, Colour{22, 22, 28}, (dy + 1) / 2);
            if (r > 0.28)
                return mix(Colour{214, 218, 226}, Colour{140, 146, 158}, (dy + 1) / 2);
            return Colour{250, 196, 60};
        });
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // The folder must already exist, as nothing here creates it; a failed write ends the program
    // with status 1 and leaves the remaining images unwritten.
    const std::string folder = argv[1];
    writeBmp(folder + "/BUBDRIV.EBF", paintBuggy());
    writeBmp(folder + "/clouder.bmp", paintSkyLayer());
    writeBmp(folder + "/SEEGRASS.BMP", paintDuneLayer());
    return 0;
}
