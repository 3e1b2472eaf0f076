#pragma once
// The GL entry points the renderer uses: OpenGL ES 3.0, which a desktop GL 3.3 core context
// also offers (both are reached through the same dispatch library).

#include <GLES3/gl3.h>

#include <cstddef>
#include <string>

namespace hp::gl {

// Compiles and links a program from ES 3.0 shader bodies (the "#version" line is added for
// the context at hand). Throws std::runtime_error with the compiler's log on failure.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, bool desktop);

// With a buffer bound, GL takes the byte offset into it where a pointer would be.
inline const void* BufferOffset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr): GL's own convention
}

}  // namespace hp::gl
