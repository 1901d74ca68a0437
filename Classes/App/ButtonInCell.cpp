#include "Classes/App/ButtonInCell.h"

// The class is complete in its header; this unit keeps the pair the project's layout expects.
