// Kept for the areas still including it by this name: the text helpers are
// platform/text_helpers.h.
#pragma once

#include "platform/text_helpers.h"
