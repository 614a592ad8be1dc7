#include "core/tarnerror.h"
