#include "core/project_settings.h"

ProjectSettings *ProjectSettings::singleton = nullptr;

ProjectSettings::ProjectSettings() {
	singleton = this;
}

ProjectSettings::~ProjectSettings() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
