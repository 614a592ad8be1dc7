#include "core/jsoncoding.h"
