// Turns arbitrary bytes into the stored-form keys of a visual shader and their values (the
// mode, render-mode choices and flags, nodes under any id of any graph word, positions,
// connection arrays of any length and content, cycles among them) and a few direct graph
// edits, the way a loader sets a file's keys; then generates the code, reads every listed
// property back, duplicates the shader and saves it as text. No input may crash, hang,
// trip a sanitizer or leave an engine block behind.

#include <unistd.h>

#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/os/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/visual_shader.h"
#include "servers/visual/shader_builtin_table.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_scene_support.h"

// Two inputs and two outputs, so that graphs can hold chains and cycles.
class VisualShaderFuzzNode : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderFuzzNode, VisualShaderNode);

public:
	String get_caption() const override { return "Fuzz"; }
	int get_input_port_count() const override { return 2; }
	PortType get_input_port_type(int p_port) const override { return p_port ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR; }
	String get_input_port_name(int) const override { return "in"; }
	int get_output_port_count() const override { return 2; }
	PortType get_output_port_type(int p_port) const override { return p_port ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR; }
	String get_output_port_name(int) const override { return "out"; }
	String generate_code(Shader::Mode, int, int, const String *p_in, const String *p_out, bool) const override {
		return "\t" + p_out[0] + " = f(" + p_in[0] + ", " + p_in[1] + ");\n";
	}
};

namespace {

MessageQueue *queue = nullptr;
ShaderBuiltinTable *builtins = nullptr;
Ref<ResourceFormatSaverText> text_saver;
std::string save_path;

void release_all() {
	ResourceSaver::remove_resource_format_saver(text_saver);
	text_saver.unref();
	ResourceFormatSaverText::singleton = nullptr;
	free_object(builtins);
	free_object(queue);
}

class Reader {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

public:
	Reader(const uint8_t *p_data, size_t p_size) :
			data(p_data), size(p_size) {}
	bool more() const { return at < size; }
	uint8_t byte() { return at < size ? data[at++] : 0; }
	int small() { return int(byte() % 12) - 2; } // -2 .. 9: ids and ports near the real ones
	template <size_t N>
	const char *pick(const char *const (&p_list)[N]) {
		return p_list[byte() % N];
	}
};

const char *const GRAPHS[] = { "vertex", "fragment", "light", "geometry", "" };
const char *const GROUPS[] = { "blend", "depth_draw", "cull", "diffuse", "specular", "none" };
const char *const FLAGS[] = { "unshaded", "light_only", "keep_data", "vertex_lighting", "skip_vertex_transform" };
const char *const INPUTS[] = { "uv", "alpha", "time", "screen_texture", "texture", "world", "vertex", "[None]" };
const char *const FIELDS[] = { "size", "input_ports", "output_ports", "expression", "colour", "" };

Variant node_value(Reader &p_in) {
	switch (p_in.byte() % 4) {
		case 0: {
			Ref<VisualShaderNodeInput> n;
			n.create_new();
			n->set_input_name(p_in.pick(INPUTS));
			return n;
		}
		case 1:
		case 2: {
			Ref<VisualShaderFuzzNode> n;
			n.create_new();
			if (p_in.byte() & 1) {
				n->set_input_port_default_value(0, p_in.small());
			}
			return n;
		}
		default:
			return p_in.small(); // not a node
	}
}

void run_input(const uint8_t *p_data, size_t p_size);

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_scene::setup();
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
	ClassDB::register_class<Shader>();
	ClassDB::register_class<VisualShader>();
	ClassDB::register_virtual_class<VisualShaderNode>();
	ClassDB::register_class<VisualShaderNodeInput>();
	ClassDB::register_virtual_class<VisualShaderNodeOutput>();
	ClassDB::register_virtual_class<VisualShaderNodeUniform>();
	ClassDB::register_class<VisualShaderFuzzNode>();
	queue = new_object<MessageQueue>();
	builtins = new_object<ShaderBuiltinTable>();
	text_saver.create_new();
	ResourceFormatSaverText::singleton = text_saver.ptr();
	ResourceSaver::add_resource_format_saver(text_saver, true);
	save_path = "/tmp/fuzz_visual_shader_" + std::to_string(getpid()) + ".tres";
	atexit(release_all);
	// Names and class records made on first use are kept: every kind of edit runs once
	// before any input's blocks are counted.
	for (uint8_t op = 0; op < 9; op++) {
		for (uint8_t node = 0; node < 4; node++) {
			const uint8_t warm[] = { op, 1, 4, node, 0, 1, 5, 1, 4, 4, 2, 2, 2, 3, 1, 5, node, 1, 1 };
			run_input(warm, sizeof(warm));
		}
	}
	return 0;
}

namespace {

void run_input(const uint8_t *p_data, size_t p_size) {
	{
		Reader in(p_data, p_size);
		Ref<VisualShader> s;
		s.create_new();
		while (in.more()) {
			const uint8_t op = in.byte();
			const String graph = String("nodes/") + in.pick(GRAPHS) + "/";
			switch (op % 9) {
				case 0:
					s->set("mode", int(in.byte() % 5) - 1);
					break;
				case 1:
					s->set(String("modes/") + in.pick(GROUPS), in.small());
					break;
				case 2:
					s->set(String("flags/") + in.pick(FLAGS), bool(in.byte() & 1));
					break;
				case 3:
					s->set(graph + String::from_int64(in.small()) + "/node", node_value(in));
					break;
				case 4:
					s->set(graph + String::from_int64(in.small()) + "/position", Vector2(in.small(), in.small()));
					break;
				case 5: {
					PoolVector<int> ints;
					const int count = in.byte() % 13;
					for (int i = 0; i < count; i++) {
						ints.push_back(in.small());
					}
					s->set(graph + "connections", ints);
				} break;
				case 6: {
					const String key = graph + String::from_int64(in.small()) + "/" + in.pick(FIELDS);
					s->set(key, String("x"));
					s->get(key);
				} break;
				case 7: {
					const int t = in.small();
					const int a = in.small(), b = in.small(), c = in.small(), d = in.small();
					switch (in.byte() % 3) {
						case 0:
							s->connect_nodes(t, a, b, c, d);
							break;
						case 1:
							s->disconnect_nodes(t, a, b, c, d);
							break;
						default:
							s->remove_node(t, a);
					}
				} break;
				default: {
					Ref<VisualShaderNodeInput> n = Ref<VisualShaderNodeInput>(s->get_node(in.byte() % 3, in.small()));
					if (n.is_valid()) {
						n->set_input_name(in.pick(INPUTS));
					}
				}
			}
			if (in.byte() % 7 == 0) {
				queue->flush();
			}
		}
		const String code = s->get_code();
		FUZZ_CHECK(code.begins_with("shader_type "));
		List<PropertyInfo> list;
		s->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			s->get(e->get().name);
		}
		const Ref<VisualShader> copy = s->duplicate(false);
		FUZZ_CHECK(copy.is_valid());
		FUZZ_CHECK(copy->get_code() == code);
		FUZZ_CHECK(ResourceSaver::save(save_path.c_str(), s) == OK);
		queue->flush();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	run_input(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
