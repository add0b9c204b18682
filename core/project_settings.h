#ifndef ZARVO_PROJECT_SETTINGS_H
#define ZARVO_PROJECT_SETTINGS_H

#include "core/ustring.h"

// The project's settings store. Only the part that file paths need exists so far: the
// singleton and the resource directory that "res://" stands for (empty when the project
// runs from a pack). Settings themselves, loading and saving come with the resource
// system.
class ProjectSettings {
	static ProjectSettings *singleton;

	String resource_path;

public:
	static ProjectSettings *get_singleton() { return singleton; }

	String get_resource_path() const { return resource_path; }
	void set_resource_path(const String &p_path) { resource_path = p_path; }

	ProjectSettings();
	~ProjectSettings();
	ProjectSettings(const ProjectSettings &) = delete;
	ProjectSettings &operator=(const ProjectSettings &) = delete;
};

#endif // ZARVO_PROJECT_SETTINGS_H
