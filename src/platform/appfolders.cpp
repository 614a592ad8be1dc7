#include "platform/appfolders.h"
