// Turns a screenshot (xwd) or a screen dump (bmp) into a PNG for people to
// look at: topng <in.xwd|in.bmp> <out.png>
#include "support/files.h"
#include "support/pictures.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in.xwd|in.bmp> <out.png>\n", argv[0]);
        return 2;
    }
    std::string in = argv[1];
    Picture picture = in.size() > 4 && in.substr(in.size() - 4) == ".bmp" ? readBmp(in) : readXwd(readFile(in));
    writePng(argv[2], picture);
    return 0;
}
