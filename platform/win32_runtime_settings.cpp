// How the C and C++ runtimes behave in the launcher's own process. These are
// settings of the program, not operations: the executable links this file as
// an object of its own, so that no linker passes it over in a library.
#include <cstdlib>

// The C runtime must never expand wildcards in the arguments (a MinGW-w64
// runtime can be built to do so by default): a hostile argument such as
// \\host\share\* would make it list a remote folder before main runs. The
// launcher splits its own command line anyway.
extern "C" {
int _dowildcard = 0;
}

// An uncaught C++ error (only an allocation failure can raise one) ends the
// process plainly. The runtime's own handler would print the demangled type
// name, and its demangler alone is a fifth of the .exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
