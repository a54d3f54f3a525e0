// Keeps the foundation library non-empty and gives Exception a home for its vtable.
#include "foundation/base/Exception.h"
