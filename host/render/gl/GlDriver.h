#pragma once

namespace hp::gl {

// Keeps the GL driver that a context creation loaded (Mesa's *_dri.so) in the process until it
// ends. EGL and SDL unload it again when the last display or window closes, taking with it the
// only pointers to what it keeps allocated: the leak checkers of a sanitizer build then report
// that memory as lost on every picture, and each new context loads the driver afresh.
void KeepGlDriverLoaded();

}  // namespace hp::gl
