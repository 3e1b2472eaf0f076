#pragma once
// The GL entry points the renderer uses: OpenGL ES 3.0, which a desktop GL 3.3 core context
// also offers (both are reached through the same dispatch library).

#include <GLES3/gl3.h>

#include <string>

namespace hp::gl {

// Compiles and links a program from ES 3.0 shader bodies (the "#version" line is added for
// the context at hand). Throws std::runtime_error with the compiler's log on failure.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, bool desktop);

}  // namespace hp::gl
