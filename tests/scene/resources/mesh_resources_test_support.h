#ifndef ZARVO_TESTS_MESH_RESOURCES_TEST_SUPPORT_H
#define ZARVO_TESTS_MESH_RESOURCES_TEST_SUPPORT_H

// Shared by the multimesh, mesh library and skin tests: a headless back end that logs the
// multimesh calls it is given (and keeps nothing, as the real headless one), a watcher of
// "changed" signals and owner notifications, and a project directory with the text and
// binary formats on a visual server built over that back end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/skin.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/scene_test_support.h"
#include "tests/servers/visual/recording_rasterizer.h"

namespace mesh_resources_test {

inline std::vector<std::string> &calls() {
	static std::vector<std::string> log;
	return log;
}

inline std::string rid_text(const RID &p_rid) {
	return p_rid.is_valid() ? "rid" : "none";
}

class Storage : public recording::Storage {
	static void add(const std::string &p_call) { calls().push_back(p_call); }

public:
	void multimesh_allocate(RID, int p_instances, VS::MultimeshTransformFormat p_transform,
			VS::MultimeshColorFormat p_color, VS::MultimeshCustomDataFormat p_custom) override {
		add("allocate " + std::to_string(p_instances) + " " + std::to_string(int(p_transform)) + " " +
				std::to_string(int(p_color)) + " " + std::to_string(int(p_custom)));
	}
	void multimesh_set_mesh(RID, RID p_mesh) override { add("set_mesh " + rid_text(p_mesh)); }
	void multimesh_instance_set_transform(RID, int p_index, const Transform &) override {
		add("transform " + std::to_string(p_index));
	}
	void multimesh_instance_set_transform_2d(RID, int p_index, const Transform2D &) override {
		add("transform_2d " + std::to_string(p_index));
	}
	void multimesh_instance_set_color(RID, int p_index, const Color &) override { add("color " + std::to_string(p_index)); }
	void multimesh_instance_set_custom_data(RID, int p_index, const Color &) override {
		add("custom " + std::to_string(p_index));
	}
	void multimesh_set_as_bulk_array(RID, const PoolRealArray &p_array) override {
		add("bulk " + std::to_string(p_array.size()));
	}
	void multimesh_set_visible_instances(RID, int p_visible) override { add("visible " + std::to_string(p_visible)); }
};

class Rasterizer : public recording::Rasterizer {
public:
	Storage multimesh_storage;
	static ::Rasterizer *create() { return new_object<Rasterizer>(); }
	RasterizerStorage *get_storage() override { return &multimesh_storage; }
};

// Records "changed" signals and owner notifications in one trace.
class MeshResourceWatcher : public Object {
	ZARVO_CLASS(MeshResourceWatcher, Object);

public:
	std::vector<std::string> trace;
	void on_changed() { trace.push_back("changed"); }
	void resource_changed(const Ref<Resource> &) { trace.push_back("owner"); }

	void watch(const Ref<Resource> &p_resource, bool p_as_owner) {
		p_resource->connect("changed", this, "on_changed");
		if (p_as_owner) {
			p_resource->add_owner(this);
		}
	}
	std::string joined() const {
		std::string out;
		for (const std::string &t : trace) {
			out += (out.empty() ? "" : " ") + t;
		}
		return out;
	}

protected:
	static void register_methods() {
		ClassDB::bind_method("on_changed", &MeshResourceWatcher::on_changed);
		ClassDB::bind_method("resource_changed", &MeshResourceWatcher::resource_changed);
	}
};

class MeshResourceFixture : public SceneFormatFixture {
protected:
	MessageQueue *queue = nullptr;
	VisualServer *vs = nullptr;
	MeshResourceWatcher *watcher = nullptr;

	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("VisualServerRaster")) {
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
		}
		ClassDB::register_class<MeshResourceWatcher>();
		ClassDB::register_class<MultiMesh>();
		ClassDB::register_class<MeshLibrary>();
		ClassDB::register_class<Skin>();
		ClassDB::register_class<NavigationMesh>();
	}

	void SetUp() override {
		SceneFormatFixture::SetUp();
		queue = new_object<MessageQueue>();
		::Rasterizer::set_create_func(Rasterizer::create);
		vs = new_object<VisualServerRaster>();
		vs->init();
		watcher = new_object<MeshResourceWatcher>();
		calls().clear();
	}

	void TearDown() override {
		free_object(watcher);
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		free_object(queue);
		calls().clear();
		SceneFormatFixture::TearDown();
	}

	// The calls logged since the last take, and forgets them.
	static std::string take_calls() {
		std::string out;
		for (const std::string &c : calls()) {
			out += (out.empty() ? "" : ", ") + c;
		}
		calls().clear();
		return out;
	}

	// The keys of the first [resource] section of a text file, in stored order, as
	// python3 reads them.
	std::string stored_keys(const std::string &p_file) {
		static const char *script = R"(import re, sys
keys = []
inside = False
for line in sys.stdin.read().split("\n"):
    if line.startswith("["):
        inside = line.startswith("[resource]")
        continue
    m = re.match(r"^([A-Za-z_][A-Za-z0-9_/]*) = ", line)
    if inside and m:
        keys.append(m.group(1))
print(" ".join(keys))
)";
		std::string out;
		EXPECT_TRUE(run_python(script, dir.read(p_file), out)) << "python3 is needed";
		while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
			out.pop_back();
		}
		return out;
	}

	// "name:type:hint:hint_string:usage" for each entry of the list whose name starts with
	// p_prefix (all of them for an empty prefix), space separated.
	static std::string listed(const Object *p_object, const std::string &p_prefix = "") {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		std::string out;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			const std::string name = std_text(E->get().name);
			if (name.compare(0, p_prefix.size(), p_prefix) != 0) {
				continue;
			}
			out += (out.empty() ? "" : " ") + name + ":" + std::to_string(int(E->get().type)) + ":" +
					std::to_string(int(E->get().hint)) + ":" + std_text(E->get().hint_string) + ":" +
					std::to_string(E->get().usage);
		}
		return out;
	}
};

} // namespace mesh_resources_test

#endif // ZARVO_TESTS_MESH_RESOURCES_TEST_SUPPORT_H
