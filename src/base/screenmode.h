#pragma once

// The video mode the program sets and the frame rate it paces to. Plain
// numbers without SDL, so the scene, the frame rules, the tests and the test
// clock all read the same ones.

constexpr int screenWidth = 800;
constexpr int screenHeight = 600;
constexpr int screenDepth = 16; // bits per pixel, 5-6-5
constexpr int targetFps = 30;
