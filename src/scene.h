#pragma once

// The scene's constants, shared by the shell and the scene code.

constexpr int screenWidth = 800;
constexpr int screenHeight = 600;
constexpr int screenDepth = 16;
constexpr int targetFps = 30;
constexpr int centerY = screenHeight / 2;
