#include "core/historytimestamp.h"
