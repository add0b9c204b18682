#include "scene/resources/navigation_mesh.h"
