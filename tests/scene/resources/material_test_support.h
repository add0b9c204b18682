/*
 * A visual server built by Fixture sends its shader and material calls to Storage, which makes the
 * RIDs, gives each a readable name in the shared recording log and appends a line for calls that
 * change or free something. Reads and creations are not logged. SetUp installs
 * Rasterizer::create_current before it makes the server, and the static current pointer then lets
 * a test reach the storage the server uses. A test sets parameter lists or defaults there, drives
 * its resources, and reads the lines back through take. The log outlives each test, so SetUp and
 * TearDown both clear it.
 */
#ifndef ZARVO_TESTS_MATERIAL_TEST_SUPPORT_H
#define ZARVO_TESTS_MATERIAL_TEST_SUPPORT_H

// A visual server on the recording back end whose storage keeps shaders and materials:
// each call a shader or material makes is logged as a line of text, shaders list the
// parameters a test gives them, and materials keep their parameter values and defaults.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/visual/recording_rasterizer.h"

// Counts the signals connected to its "hit".
class MaterialTestCounter : public Object {
	ZARVO_CLASS(MaterialTestCounter, Object);

public:
	int hits = 0;
	void hit() { hits++; }

protected:
	static void register_methods() { ClassDB::bind_method("hit", &MaterialTestCounter::hit); }
};

namespace material_test {

// The std::string copy is made before the temporary UTF-8 buffer dies, so the result can be kept.
// Text after an embedded null character is lost.
inline std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

class Storage : public recording::Storage {
	struct Shader : public RID_Data {
		String code;
		List<PropertyInfo> params;
	};
	struct Material : public RID_Data {
		std::map<std::string, Variant> values;
		std::map<std::string, Variant> defaults;
	};
	// The owners map RIDs to records but do not delete them: free and the destructor must pass
	// each record to free_object.
	RID_Owner<Shader> shader_owner;
	RID_Owner<Material> material_owner;
	int made = 0;

	std::string name(const RID &p_rid) const { return recording::log().name(p_rid); }
	// Shaders and materials share one counter that never goes back, so a new storage that makes a
	// shader, a material and a shader names them shader1, material2 and shader3. A freed number is
	// not used again.
	RID named(const RID &p_rid, const char *p_kind) {
		recording::log().names[p_rid.get_data()] = p_kind + std::to_string(++made);
		return p_rid;
	}
	static void add(const std::string &p_event) { recording::log().add(p_event); }

public:
	// The parameters the next shader made lists (the server's answer after compiling).
	List<PropertyInfo> next_params;

	// The record is used without a null check, so p_shader must be a live shader of this storage;
	// the same holds for the material in set_default.
	void set_params(RID p_shader, const List<PropertyInfo> &p_params) { shader_owner.getornull(p_shader)->params = p_params; }
	void set_default(RID p_material, const std::string &p_param, const Variant &p_value) {
		material_owner.getornull(p_material)->defaults[p_param] = p_value;
	}

	// The list is taken at creation and next_params is not reset: later shaders get it too, while
	// changing it leaves existing shaders as they are.
	RID shader_create() override {
		Shader *s = new_object<Shader>();
		s->params = next_params;
		return named(shader_owner.make_rid(s), "shader");
	}
	// The line is logged before the lookup, so a call with an unknown RID still shows in the log.
	// The code is only stored; it does not alter the parameter list.
	void shader_set_code(RID p_shader, const String &p_code) override {
		add("shader_set_code " + name(p_shader) + " " + text(p_code));
		if (Shader *s = shader_owner.getornull(p_shader)) {
			s->code = p_code;
		}
	}
	String shader_get_code(RID p_shader) const override {
		const Shader *s = shader_owner.getornull(p_shader);
		return s ? s->code : String();
	}
	// Entries are appended to what r_params already holds, and an unknown shader adds none.
	void shader_get_param_list(RID p_shader, List<PropertyInfo> *r_params) const override {
		if (const Shader *s = shader_owner.getornull(p_shader)) {
			for (const List<PropertyInfo>::Element *e = s->params.front(); e; e = e->next()) {
				r_params->push_back(e->get());
			}
		}
	}
	// Only whether a texture was given is logged, not which one, and nothing is stored.
	void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override {
		add("shader_default_texture " + name(p_shader) + " " + text(p_name) + " " + (p_texture.is_valid() ? "texture" : "none"));
	}
	// The quotes make spaces or line breaks at the ends of the define visible in the log.
	void shader_add_custom_define(RID p_shader, const String &p_define) override {
		add("shader_add_define " + name(p_shader) + " '" + text(p_define) + "'");
	}
	void shader_remove_custom_define(RID p_shader, const String &p_define) override {
		add("shader_remove_define " + name(p_shader) + " '" + text(p_define) + "'");
	}

	RID material_create() override { return named(material_owner.make_rid(new_object<Material>()), "material"); }
	void material_set_shader(RID p_material, RID p_shader) override {
		add("material_set_shader " + name(p_material) + " " + name(p_shader));
	}
	// The log holds the value as text, while the map keeps the Variant itself. A null value is
	// stored like any other and does not erase the entry.
	void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override {
		add("material_set_param " + name(p_material) + " " + text(p_param) + " " + text(p_value.operator String()));
		if (Material *m = material_owner.getornull(p_material)) {
			m->values[text(p_param)] = p_value;
		}
	}
	// An unset parameter gives a null Variant; there is no fallback to the default, which
	// material_get_param_default reads from its own map.
	Variant material_get_param(RID p_material, const StringName &p_param) const override {
		const Material *m = material_owner.getornull(p_material);
		if (!m) {
			return Variant();
		}
		auto it = m->values.find(text(p_param));
		return it == m->values.end() ? Variant() : it->second;
	}
	Variant material_get_param_default(RID p_material, const StringName &p_param) const override {
		const Material *m = material_owner.getornull(p_material);
		if (!m) {
			return Variant();
		}
		auto it = m->defaults.find(text(p_param));
		return it == m->defaults.end() ? Variant() : it->second;
	}
	void material_set_render_priority(RID p_material, int p_priority) override {
		add("material_set_render_priority " + name(p_material) + " " + std::to_string(p_priority));
	}
	void material_set_next_pass(RID p_material, RID p_next) override {
		add("material_set_next_pass " + name(p_material) + " " + name(p_next));
	}

	// The RID is tried as a shader, then as a material, and otherwise goes to the base storage.
	// Its name is logged while the record still exists, and the RID leaves its owner before the
	// record is deleted, so the owner never holds a dangling pointer.
	bool free(RID p_rid) override {
		if (Shader *s = shader_owner.getornull(p_rid)) {
			add("free " + name(p_rid));
			shader_owner.free(p_rid);
			free_object(s);
			return true;
		}
		if (Material *m = material_owner.getornull(p_rid)) {
			add("free " + name(p_rid));
			material_owner.free(p_rid);
			free_object(m);
			return true;
		}
		return recording::Storage::free(p_rid);
	}
	// Deletes the records that were never freed through free, without logging them.
	~Storage() override {
		shader_owner.free_all([](Shader *p_s) { free_object(p_s); });
		material_owner.free_all([](Material *p_m) { free_object(p_m); });
	}
};

class Rasterizer : public recording::Rasterizer {
public:
	Storage material_storage;
	static inline Rasterizer *current = nullptr;

	// Both current pointers are set because this class's own one hides the base's, and code that
	// uses the base must find the same object. The global Rasterizer is the return type so that
	// the function fits set_create_func.
	static ::Rasterizer *create_current() {
		current = new_object<Rasterizer>();
		recording::Rasterizer::current = current;
		return current;
	}
	RasterizerStorage *get_storage() override { return &material_storage; }
};

// A visual server over that storage, with project settings and a message queue as a
// running engine has them. The scene classes are registered for the whole executable.
class Fixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	VisualServer *vs = nullptr;
	recording::Log &log = recording::log();

	// This runs once for each suite built on the fixture, and other suites in the executable may
	// register the same server classes, so each group is registered only if it is absent.
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("VisualServerRaster")) {
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
		}
		if (!ClassDB::class_exists("MaterialTestCounter")) {
			ClassDB::register_class<MaterialTestCounter>();
		}
	}

	// Names go as well as events, since they are keyed by record address and a new record may
	// reuse an old one. The create function must be set before the server is made. Lines logged
	// during init stay until the first take.
	void SetUp() override {
		log.events.clear();
		log.names.clear();
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		::Rasterizer::set_create_func(Rasterizer::create_current);
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	// The server is finished and freed while the queue and settings still exist. The dummy back
	// end is then put back so that later tests do not create this rasterizer, and the log is
	// cleared last to drop lines added during shutdown.
	void TearDown() override {
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		free_object(queue);
		free_object(settings);
		ClassDB::cleanup_defaults();
		log.events.clear();
		log.names.clear();
	}

	// Usable only once SetUp has made the server, because current is null before the first
	// rasterizer is created.
	Storage &storage() { return Rasterizer::current->material_storage; }
	std::string name(const RID &p_rid) const { return log.name(p_rid); }
	// The logged calls that begin with p_prefix, and forgets every call logged so far.
	std::vector<std::string> take(const std::string &p_prefix = "") {
		std::vector<std::string> out = log.with_prefix(p_prefix);
		log.events.clear();
		return out;
	}
};

// Counts the "changed" signals of a resource while it lives.
struct ChangeCounter {
	// The counter object is owned here, but source is only borrowed and must outlive this struct,
	// whose destructor still calls it.
	MaterialTestCounter *counter = new_object<MaterialTestCounter>();
	Object *source;
	explicit ChangeCounter(Object *p_source) :
			source(p_source) {
		counter->post_initialize();
		source->connect("changed", counter, "hit");
	}
	~ChangeCounter() {
		// Disconnecting first keeps source from signalling an object that has been deleted.
		source->disconnect("changed", counter, "hit");
		free_object(counter);
	}
	int hits() const { return counter->hits; }
};

// Hint and usage keep the defaults of PropertyInfo; the result suits the lists given to
// next_params or set_params.
inline PropertyInfo param(Variant::Type p_type, const char *p_name) {
	return PropertyInfo(p_type, p_name);
}

} // namespace material_test

#endif // ZARVO_TESTS_MATERIAL_TEST_SUPPORT_H
