// Turns arbitrary bytes into the stored-form keys of a visual shader and their values (the
// mode, render-mode choices and flags, nodes under any id of any graph word, positions,
// connection arrays of any length and content, cycles among them) and a few direct graph
// edits, the way a loader sets a file's keys; group port texts and their edits,
// expression texts, custom nodes whose script answers come from the input, texture and
// texture-uniform nodes of any source and type, uniforms and references; then generates
// the code, reads every listed property back, duplicates the shader and saves it as text.
// No input may crash, hang, trip a sanitizer or leave an engine block behind.

#include <unistd.h>

#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/os/dir_access.h"
#include "core/script_language.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/texture.h"
#include "scene/resources/visual_shader.h"
#include "scene/resources/visual_shader_nodes.h"
#include "servers/visual/shader_builtin_table.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_scene_support.h"

// Two inputs and two outputs, so that graphs can hold chains and cycles.
class VisualShaderFuzzNode : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderFuzzNode, VisualShaderNode);

public:
	String get_caption() const override { return "Fuzz"; }
	int get_input_port_count() const override { return 2; }
	// Port 0 is a scalar and every other number, negative ones included, a vector, so that graphs
	// can try edges between unlike types. The outputs below split the same way, with a sampler in
	// place of the vector.
	PortType get_input_port_type(int p_port) const override { return p_port ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR; }
	String get_input_port_name(int) const override { return "in"; }
	int get_output_port_count() const override { return 2; }
	PortType get_output_port_type(int p_port) const override { return p_port ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR; }
	String get_output_port_name(int) const override { return "out"; }
	// Needs at least two strings in p_in and one in p_out. Only the first output gets an
	// assignment; the second port exists for graphs to connect from.
	String generate_code(Shader::Mode, int, int, const String *p_in, const String *p_out, bool) const override {
		return "\t" + p_out[0] + " = f(" + p_in[0] + ", " + p_in[1] + ");\n";
	}
};

// A script whose answers were drawn from the input: counts of any kind of value, names
// and types of any content, code with any lines.
class VisualShaderFuzzScript : public ScriptInstance {
public:
	Variant name;
	// In these pairs index 0 answers for the input ports and index 1 for the output ports, as
	// call() works out from the method's name.
	Variant counts[2];
	Variant port_names[2];
	Variant port_types[2];
	Variant global_code;
	Variant code;
	// Bit n stands for method_name(n): 0x81 offers "_get_name" and "_get_global_code". "_get_code"
	// has no bit, since it counts as present whenever its answer is not nil.
	uint8_t present = 0; // one bit a method

	// p_bit must lie in 0 to 7, as the array is indexed without a check. The order gives the bits
	// of present their meaning, and the loop in has_method() must cover as many bits as there are
	// names.
	static const char *method_name(int p_bit) {
		static const char *const names[] = { "_get_name", "_get_input_port_count", "_get_output_port_count",
			"_get_input_port_name", "_get_output_port_name", "_get_input_port_type", "_get_output_port_type",
			"_get_global_code" };
		return names[p_bit];
	}

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override {
		if (p_method == StringName("_get_code")) {
			return code.get_type() != Variant::NIL;
		}
		for (int bit = 0; bit < 8; bit++) {
			if ((present & (1 << bit)) && p_method == StringName(method_name(bit))) {
				return true;
			}
		}
		return false;
	}
	// Answers any name it knows without looking at present, so only has_method() hides a method.
	// The port is the first argument, or 0 when there is none.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
			Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		const int port = p_argcount > 0 ? int(*p_args[0]) : 0;
		const String method = p_method;
		// Has to come before the "_name" suffix test below: "_get_name" ends that way too and
		// would otherwise get the answer for an input port.
		if (method == "_get_name") {
			return name;
		}
		if (method == "_get_code") {
			return code;
		}
		if (method == "_get_global_code") {
			return global_code;
		}
		const int side = method.find("output") >= 0 ? 1 : 0;
		if (method.ends_with("_count")) {
			return counts[side];
		}
		if (method.ends_with("_name")) {
			// Names repeat every three ports: with the answer "a", ports 0 to 3 are a0, a1, a2 and
			// a0 again, so a node with more than three ports has duplicates.
			return String(port_names[side]) + String::from_int64(port % 3);
		}
		if (method.ends_with("_type")) {
			// Ports alternate between the answer and the next type up.
			const int type = port_types[side];
			// An answer of 2 gives 2, 3, 2 for ports 0, 1, 2. The answer can be any int the input
			// leads to, and the limit test keeps the increment from overflowing.
			return port % 2 && type < INT32_MAX ? type + 1 : type;
		}
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	using ScriptInstance::call;
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

namespace {

// These live for the whole process: LLVMFuzzerInitialize makes them before the first input and
// release_all() gives them up at exit.
MessageQueue *queue = nullptr;
ShaderBuiltinTable *builtins = nullptr;
Ref<ResourceFormatSaverText> text_saver;
std::string save_path;

// Takes things down in the reverse order of their making. The saver leaves the ResourceSaver list
// before its reference is dropped, and the raw singleton pointer is cleared so that it does not
// outlast the object.
void release_all() {
	ResourceSaver::remove_resource_format_saver(text_saver);
	text_saver.unref();
	ResourceFormatSaverText::singleton = nullptr;
	free_object(builtins);
	free_object(queue);
	remove(save_path.c_str());
}

// Borrows the bytes, which must stay in place while it is in use. Past the end each read gives 0,
// so an operation cut short still finishes: small() then gives -2 and pick() the first entry of
// its list.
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
	// N comes from the array itself, so the index stays in range for any list. Adding or
	// reordering entries changes what bytes in saved inputs stand for.
	template <size_t N>
	const char *pick(const char *const (&p_list)[N]) {
		return p_list[byte() % N];
	}
};

// The empty word gives keys with an empty part, such as "nodes//2/node".
const char *const GRAPHS[] = { "vertex", "fragment", "light", "geometry", "" };
const char *const GROUPS[] = { "blend", "depth_draw", "cull", "diffuse", "specular", "none" };
const char *const FLAGS[] = { "unshaded", "light_only", "keep_data", "vertex_lighting", "skip_vertex_transform" };
const char *const INPUTS[] = { "uv", "alpha", "time", "screen_texture", "texture", "world", "vertex", "[None]" };
// The empty field gives a key that ends in a slash, such as "nodes/fragment/2/".
const char *const FIELDS[] = { "size", "input_ports", "output_ports", "expression", "colour", "" };
// Both flags describe the input being run. run_input() clears them at its start, and either one,
// once set, lifts the demand that the copy generates the same code.
bool scripted_node_made = false;
bool uniform_renamed_raw = false;

// Uniforms and uniform references draw from the same list, so a reference has a fair chance of
// naming a uniform that is in the graph. Some entries are no identifiers: one is empty, one starts
// with a digit and holds a space.
const char *const UNIFORM_NAMES[] = { "tint", "amount", "", "[None]", "9 lives", "tint2" };

// Text over an alphabet of the port lists' and expressions' own symbols, names among them.
String fuzz_text(Reader &p_in) {
	static const char *const pieces[] = { "0", "1", "4", "-1", "9", ",", ";", "a", "b", "result", "x", " ", "+", "=",
		"\n", "\t", "(", ")", "{", "}", "[", "]", ".", "!", "&", "|", "*", "/", "<", "", "1024", "_" };
	String text;
	// Up to 23 pieces, one byte each after the count. The bytes 6, 0, 5, 1, 5, 7, 6 give "0,1,a;".
	// With the input used up the count is 0 and the text empty.
	const int count = p_in.byte() % 24;
	for (int i = 0; i < count; i++) {
		text += p_in.pick(pieces);
	}
	return text;
}

Variant fuzz_answer(Reader &p_in) {
	switch (p_in.byte() % 6) {
		case 0:
			return p_in.small();
		case 1:
			// A number in text form, from "-600" to "2700", so that counts and types also have to
			// be converted from a string.
			return String::from_int64(p_in.small() * 300);
		case 2:
			return Array();
		case 3:
			return fuzz_text(p_in);
		case 4:
			return 2000; // beyond the cap
		default:
			// As the answer for code, nil makes has_method() deny "_get_code".
			return Variant();
	}
}

// Kinds with several case labels come up more often. A new kind needs the modulus raised here, the
// warm-up loop over kinds raised with it, and its class registered and sampled in
// LLVMFuzzerInitialize.
Variant catalogue_node(Reader &p_in) {
	switch (p_in.byte() % 13) {
		case 0: {
			Ref<VisualShaderNodeGroupBase> n;
			n.create_new();
			n->set_inputs(fuzz_text(p_in));
			n->set_outputs(fuzz_text(p_in));
			return n;
		}
		case 1:
		case 2: {
			Ref<VisualShaderNodeExpression> n;
			// The two expression classes share these setters, so the global one is made first and
			// then handled through the base reference.
			if (p_in.byte() & 1) {
				Ref<VisualShaderNodeGlobalExpression> global;
				global.create_new();
				n = global;
			} else {
				n.create_new();
			}
			n->set_inputs(fuzz_text(p_in));
			n->set_outputs(fuzz_text(p_in));
			n->set_expression(fuzz_text(p_in));
			return n;
		}
		case 3: {
			Ref<VisualShaderNodeCustom> n;
			n.create_new();
			// A byte divisible by 5 leaves the node without a script, which is also what happens
			// when the input has run out.
			if (p_in.byte() % 5) {
				VisualShaderFuzzScript *script = new_object<VisualShaderFuzzScript>();
				script->present = p_in.byte();
				script->name = fuzz_answer(p_in);
				for (int side = 0; side < 2; side++) {
					script->counts[side] = fuzz_answer(p_in);
					script->port_names[side] = fuzz_answer(p_in);
					script->port_types[side] = fuzz_answer(p_in);
				}
				script->global_code = fuzz_answer(p_in);
				script->code = fuzz_answer(p_in);
				// Hands the instance over to the node. Nothing here frees it, so it has to go with
				// the node or the count of live blocks after the input would not match.
				n->set_script_instance(script);
				// A copy of the shader has no copy of the script's state.
				scripted_node_made = true;
			}
			n->_set_initialized(p_in.byte() & 1);
			return n;
		}
		case 4: {
			Ref<VisualShaderNodeTexture> n;
			n.create_new();
			// Source and type both take -2 to 9 as they come, so the setters meet values below any
			// valid one.
			n->set_source(p_in.small());
			n->set_texture_type(p_in.small());
			if (p_in.byte() & 1) {
				Ref<ImageTexture> t;
				t.create_new();
				n->set_texture(t);
			}
			return n;
		}
		case 5: {
			Ref<VisualShaderNodeCubeMap> n;
			n.create_new();
			n->set_source(p_in.small());
			n->set_texture_type(p_in.small());
			if (p_in.byte() & 1) {
				Ref<CubeMap> c;
				c.create_new();
				n->set_cube_map(c);
			}
			return n;
		}
		case 6:
		case 7:
		case 8: {
			Ref<VisualShaderNodeTextureUniform> n;
			// All three classes go through the same base setters below, so one case covers the
			// plain, triplanar and cube map uniforms.
			const uint8_t kind = p_in.byte() % 3;
			if (kind == 0) {
				n.create_new();
			} else if (kind == 1) {
				Ref<VisualShaderNodeTextureUniformTriplanar> triplanar;
				triplanar.create_new();
				n = triplanar;
			} else {
				Ref<VisualShaderNodeCubeMapUniform> cube;
				cube.create_new();
				n = cube;
			}
			n->set_uniform_name(p_in.pick(UNIFORM_NAMES));
			n->set_texture_type(p_in.small());
			n->set_color_default(p_in.small());
			return n;
		}
		case 9: {
			Ref<VisualShaderNodeUniformRef> n;
			n.create_new();
			n->set_uniform_name(p_in.pick(UNIFORM_NAMES));
			return n;
		}
		case 10: {
			Ref<VisualShaderNodeColorUniform> n;
			n.create_new();
			n->set_uniform_name(p_in.pick(UNIFORM_NAMES));
			return n;
		}
		case 11: {
			Ref<VisualShaderNodeScalarUniform> n;
			n.create_new();
			n->set_uniform_name(p_in.pick(UNIFORM_NAMES));
			return n;
		}
		default: {
			Ref<VisualShaderNodeTransformUniform> n;
			// Keeps the name it is created with; the other uniform kinds get one from the list.
			n.create_new();
			return n;
		}
	}
}

// Two of the four choices are the fuzz node, so that graphs have enough plain nodes to link.
// Catalogue nodes need a 3 here and then an odd byte, the "3, 1" that the warm-up inputs carry
// before the kind.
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
			if (p_in.byte() & 1) {
				return catalogue_node(p_in);
			}
			return p_in.small(); // not a node
	}
}

// One edit of a group node's ports.
void edit_group(Reader &p_in, VisualShaderNodeGroupBase *p_group) {
	const int id = p_in.small();
	switch (p_in.byte() % 10) {
		case 0:
		case 1: {
			// Type and name are read into locals first, because C++ leaves the order in which
			// arguments are evaluated open and the same bytes must always mean the same edit.
			const int type = p_in.small();
			const String name = fuzz_text(p_in);
			if (p_in.byte() & 1) {
				p_group->add_input_port(id, type, name);
			} else {
				p_group->add_output_port(id, type, name);
			}
		} break;
		case 2:
			p_group->remove_input_port(id);
			break;
		case 3:
			p_group->remove_output_port(id);
			break;
		case 4:
			p_group->set_input_port_name(id, fuzz_text(p_in));
			break;
		case 5:
			p_group->set_output_port_type(id, p_in.small());
			break;
		case 6:
			p_group->set_inputs(fuzz_text(p_in));
			break;
		case 7:
			p_group->clear_output_ports();
			break;
		case 8:
			// The answer is dropped: only the check's own handling of odd text is exercised.
			p_group->is_valid_port_name(fuzz_text(p_in));
			break;
		default:
			if (VisualShaderNodeExpression *e = Object::cast_to<VisualShaderNodeExpression>(p_group)) {
				e->set_expression(fuzz_text(p_in));
			} else {
				p_group->set_input_port_type(id, p_in.small());
			}
	}
}

// Declared ahead because the warm-up in LLVMFuzzerInitialize runs whole inputs through it.
void run_input(const uint8_t *p_data, size_t p_size);

} // namespace

// libFuzzer calls this once, before any input. The scene support comes first, then file access for
// the saver, the classes with bases ahead of those derived from them, the process-wide objects,
// and last the warm-up, which needs all of them.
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
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_class<CubeMap>();
	ClassDB::register_class<VisualShaderNodeCustom>();
	ClassDB::register_class<VisualShaderNodeGroupBase>();
	ClassDB::register_class<VisualShaderNodeTexture>();
	ClassDB::register_class<VisualShaderNodeCubeMap>();
	ClassDB::register_class<VisualShaderNodeUniformRef>();
	ClassDB::register_class<VisualShaderNodeScalarUniform>();
	ClassDB::register_class<VisualShaderNodeColorUniform>();
	ClassDB::register_class<VisualShaderNodeTransformUniform>();
	ClassDB::register_class<VisualShaderNodeTextureUniform>();
	ClassDB::register_class<VisualShaderNodeTextureUniformTriplanar>();
	ClassDB::register_class<VisualShaderNodeCubeMapUniform>();
	ClassDB::register_class<VisualShaderNodeExpression>();
	ClassDB::register_class<VisualShaderNodeGlobalExpression>();
	queue = new_object<MessageQueue>();
	builtins = new_object<ShaderBuiltinTable>();
	text_saver.create_new();
	// A plain pointer that holds no reference: text_saver keeps the object alive until
	// release_all().
	ResourceFormatSaverText::singleton = text_saver.ptr();
	ResourceSaver::add_resource_format_saver(text_saver, true);
	// The process id keeps fuzzers running side by side from writing over each other's file.
	// Within one process every input reuses the same path.
	save_path = "/tmp/fuzz_visual_shader_" + std::to_string(getpid()) + ".tres";
	// Exit handlers run last registered first, and globals built before this call are destroyed
	// after the handler, so save_path and text_saver are still usable in release_all().
	atexit(release_all);
	// Names and class records made on first use are kept: every class's defaults are
	// sampled and every kind of edit runs once before any input's blocks are counted.
	for (const char *cls : { "VisualShader", "VisualShaderNodeInput", "VisualShaderFuzzNode", "ImageTexture", "CubeMap",
				 "VisualShaderNodeCustom", "VisualShaderNodeGroupBase", "VisualShaderNodeTexture",
				 "VisualShaderNodeCubeMap", "VisualShaderNodeUniformRef", "VisualShaderNodeScalarUniform",
				 "VisualShaderNodeColorUniform", "VisualShaderNodeTransformUniform", "VisualShaderNodeTextureUniform",
				 "VisualShaderNodeTextureUniformTriplanar", "VisualShaderNodeCubeMapUniform",
				 "VisualShaderNodeExpression", "VisualShaderNodeGlobalExpression" }) {
		ClassDB::get_property_default_value(cls, "resource_name");
	}
	for (uint8_t op = 0; op < 10; op++) {
		for (uint8_t node = 0; node < 4; node++) {
			// With op 3 and node 0 this puts an input node named "uv" at nodes/fragment/2/node,
			// since byte 4 reads as id 2, and then sets the fragment connections to 2, 0, 0, 0.
			// Other values of op read the same bytes differently.
			const uint8_t warm[] = { op, 1, 4, node, 0, 1, 5, 1, 4, 4, 2, 2, 2, 3, 1, 5, node, 1, 1 };
			run_input(warm, sizeof(warm));
		}
	}
	for (uint8_t kind = 0; kind < 13; kind++) {
		for (uint8_t edit = 0; edit < 10; edit++) {
			for (uint8_t id = 4; id < 12; id++) {
				// The first six bytes store a node of this kind in the fragment graph under id -
				// 2. Each kind uses up a different number of the bytes after that, so id and edit
				// appear twice. For kind 0 the two port texts end just before "2, 9, 1", and the 9
				// starts an edit: id 4 and edit 4 then give graph type 4 % 3 = 1 and node 2.
				const uint8_t warm[] = { 3, 1, id, 3, 1, kind, 7, 3, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, edit, 1, 2, 9, 1,
					id, edit, 3, 1, 2, 5, 1, 1, 3 };
				run_input(warm, sizeof(warm));
			}
		}
	}
	return 0;
}

namespace {

// Serves both the warm-up and the real inputs, and so leaves the block count to its caller:
// warm-up runs may leave records behind. All it makes for an input is local and gone on return.
void run_input(const uint8_t *p_data, size_t p_size) {
	{
		Reader in(p_data, p_size);
		scripted_node_made = false;
		uniform_renamed_raw = false;
		Ref<VisualShader> s;
		s.create_new();
		while (in.more()) {
			const uint8_t op = in.byte();
			// Read for every operation, also those that do not use it, so each one takes at least
			// two bytes and the loop comes to an end.
			const String graph = String("nodes/") + in.pick(GRAPHS) + "/";
			switch (op % 10) {
				case 0:
					// Gives -1 to 3, so a mode below zero is tried as well.
					s->set("mode", int(in.byte() % 5) - 1);
					break;
				case 1: {
					// The key is built in its own statement so that its byte is read before the
					// value's; inside one call the order would be up to the compiler.
					const String key = String("modes/") + in.pick(GROUPS);
					s->set(key, in.small());
				} break;
				case 2: {
					const String key = String("flags/") + in.pick(FLAGS);
					s->set(key, bool(in.byte() & 1));
				} break;
				case 3: {
					const String key = graph + String::from_int64(in.small()) + "/node";
					s->set(key, node_value(in));
				} break;
				case 4: {
					const String key = graph + String::from_int64(in.small()) + "/position";
					const int x = in.small();
					const int y = in.small();
					s->set(key, Vector2(x, y));
				} break;
				case 5: {
					PoolVector<int> ints;
					// From 0 to 12 numbers, not rounded to whole connections.
					const int count = in.byte() % 13;
					for (int i = 0; i < count; i++) {
						ints.push_back(in.small());
					}
					s->set(graph + "connections", ints);
				} break;
				case 6: {
					// Two statements, since the operands of one + chain may be evaluated in any
					// order and both read from the input.
					String key = graph + String::from_int64(in.small()) + "/";
					key += in.pick(FIELDS);
					s->set(key, String("x"));
					s->get(key);
				} break;
				case 7: {
					// The graph type is left unbounded at -2 to 9 here, whereas the get_node()
					// calls below keep to 0 to 2.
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
				case 8: {
					const int type = in.byte() % 3;
					// A reference to any other class of node comes out empty and the rename is
					// skipped.
					Ref<VisualShaderNodeInput> n = Ref<VisualShaderNodeInput>(s->get_node(type, in.small()));
					if (n.is_valid()) {
						n->set_input_name(in.pick(INPUTS));
					}
				} break;
				default: {
					// An edit of a node already in a graph: ports, names, sources and types.
					const int type = in.byte() % 3;
					const Ref<VisualShaderNode> n = s->get_node(type, in.small());
					if (VisualShaderNodeGroupBase *group = Object::cast_to<VisualShaderNodeGroupBase>(n.ptr())) {
						edit_group(in, group);
					} else if (VisualShaderNodeUniform *uniform = Object::cast_to<VisualShaderNodeUniform>(n.ptr())) {
						// Through the graph's naming rule, or raw: a raw name that the rule
						// would change comes out changed in a copy, which adds the node anew.
						const String name = in.pick(UNIFORM_NAMES);
						const bool raw = in.byte() & 1;
						uniform->set_uniform_name(
								raw ? name : s->validate_uniform_name(name, Ref<VisualShaderNodeUniform>(uniform)));
						// Sticks for the rest of the input: one raw rename is enough, even if the
						// rule would have left that name alone.
						uniform_renamed_raw = uniform_renamed_raw || raw;
					} else if (VisualShaderNodeUniformRef *ref = Object::cast_to<VisualShaderNodeUniformRef>(n.ptr())) {
						ref->set_uniform_name(in.pick(UNIFORM_NAMES));
					} else if (VisualShaderNodeTexture *texture = Object::cast_to<VisualShaderNodeTexture>(n.ptr())) {
						texture->set_source(in.small());
					}
				}
			}
			// Flushing only after some operations lets queued calls pile up across several edits.
			// An input that has run out reads 0 here and so flushes after its last operation.
			if (in.byte() % 7 == 0) {
				queue->flush();
			}
		}
		const String code = s->get_code();
		FUZZ_CHECK(code.begins_with("shader_type "));
		// The names are collected before any is read, and the values are dropped: reading them is
		// the test.
		List<PropertyInfo> list;
		s->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			s->get(e->get().name);
		}
		const Ref<VisualShader> copy = s->duplicate(false);
		FUZZ_CHECK(copy.is_valid());
		FUZZ_CHECK(scripted_node_made || uniform_renamed_raw || copy->get_code() == code);
		FUZZ_CHECK(ResourceSaver::save(save_path.c_str(), s) == OK);
		// Runs while the shader and its copy still exist, so that nothing this input queued is
		// left for the next one.
		queue->flush();
	}
}

} // namespace

// An empty input is run too: the loop makes no pass, and a fresh shader is generated, copied and
// saved.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	run_input(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
