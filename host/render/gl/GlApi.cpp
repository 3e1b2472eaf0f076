/*
 * Turns a pair of shader bodies into a linked program: each body is compiled behind a version line
 * and default precisions, then both are linked with fixed attribute slots. A stage that fails ends
 * in an exception carrying GL's log.
 */
#include "host/render/gl/GlApi.h"

#include <stdexcept>

namespace hp::gl {
namespace {

GLuint Compile(GLenum kind, const char* body, bool desktop) {
    const std::string src = std::string(desktop ? "#version 330 core\n" : "#version 300 es\n") +
                            "precision highp float;\nprecision highp int;\n" + body;
    GLuint s = glCreateShader(kind);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string("shader does not compile: ") + log);
    }
    return s;
}

}  // namespace

GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, bool desktop) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, desktop);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentBody, desktop);
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Bindings take effect only at link time, so they come before glLinkProgram; vertex array
    // setup can then use slots 0 to 3 without asking the program.
    glBindAttribLocation(p, 0, "aPos");
    glBindAttribLocation(p, 1, "aNormal");
    glBindAttribLocation(p, 2, "aUv");
    glBindAttribLocation(p, 3, "aColor");
    glLinkProgram(p);
    // A shader marked for deletion lives on while it is attached, so the program keeps both until
    // it is deleted itself.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        glDeleteProgram(p);
        throw std::runtime_error(std::string("shader program does not link: ") + log);
    }
    return p;
}

}  // namespace hp::gl
