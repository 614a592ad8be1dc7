#include "core/unicodetext.h"
