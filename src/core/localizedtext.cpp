#include "core/localizedtext.h"
