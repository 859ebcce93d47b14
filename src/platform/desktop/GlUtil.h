#pragma once
// Small OpenGL helpers shared by the world and UI passes.
#include <string>

namespace desktop {

// Compiles and links a vertex + fragment shader pair; 0 with a message on failure.
unsigned compileProgram(const char* vertexSource, const char* fragmentSource, std::string& err);

}  // namespace desktop
