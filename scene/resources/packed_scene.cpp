#include "scene/resources/packed_scene.h"

Node *PackedScene::instance(GenEditState p_edit_state) const {
	(void)p_edit_state;
	ERR_FAIL_V_MSG(nullptr, "Packed scenes cannot be instanced yet: the scene state is not available.");
}
