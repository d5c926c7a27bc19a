// The glossary of the programs' Japanese lines lives in support/ (the race lab
// shows the same lines); the tour speaks of it by these names.
#pragma once

#include "glossary.h"

namespace tour {

using gloss::english_of;
using gloss::gloss_entry;
using gloss::gloss_of;
using gloss::glossary;
using gloss::has_japanese;

}  // namespace tour
