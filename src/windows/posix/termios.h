// Nothing: the console's calls are declared with the others
// (posix_on_windows.h).
#pragma once
