#include "core/fileio.h"
