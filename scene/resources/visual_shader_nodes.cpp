/*
 * Turns nodes of a visual shader graph into shader source text. Most node classes are a static row
 * of data: ports, defaults, caption and a text template. One generic node reads its row to answer
 * port queries, and generate_code picks the template of the current choice and has render fill in
 * the variable names. Nodes whose text depends on more than one choice, such as Fresnel, compare
 * and the texture samplers, build it in their own overrides. The setters store a value, adjust
 * inline_output_declarations where the shape of the generated text changes, and then emit a
 * change, so that flag has to agree with what generate_code will write next.
 */
#include "scene/resources/visual_shader_nodes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/class_db.h"
#include "scene/resources/texture.h"

// The node catalogue: the rows, the generic node that reads them, and the few classes
// whose code follows a rule.

namespace {

// Short names for the port lists below. They come before VisualShaderTablePort because its type
// field takes SCALAR as its default.
constexpr VisualShaderNode::PortType SCALAR = VisualShaderNode::PORT_TYPE_SCALAR;
constexpr VisualShaderNode::PortType VECTOR = VisualShaderNode::PORT_TYPE_VECTOR;
constexpr VisualShaderNode::PortType BOOLEAN = VisualShaderNode::PORT_TYPE_BOOLEAN;
constexpr VisualShaderNode::PortType TRANSFORM = VisualShaderNode::PORT_TYPE_TRANSFORM;

} // namespace

// A port of a row: name, type and the default value the constructor stores.
struct VisualShaderTablePort {
	// Tells default_value which Variant type to build from x, y and z. NONE means the port stores
	// no default at all, which differs from a stored zero.
	enum Kind : uint8_t {
		NONE,
		REAL,
		BOOL,
		VECTOR3,
		IDENTITY,
	};

	const char *name = nullptr;
	VisualShaderNode::PortType type = SCALAR;
	Kind kind = NONE;
	// One set of numbers serves the kinds that need them: REAL and BOOL read x alone, VECTOR3
	// reads x, y and z, and IDENTITY ignores them.
	double x = 0.0;
	double y = 0.0;
	double z = 0.0;

	// Fills the unused slots of a row's fixed port arrays: no name, scalar type, no default.
	constexpr VisualShaderTablePort() = default;
	constexpr VisualShaderTablePort(const char *p_name, VisualShaderNode::PortType p_type, Kind p_kind = NONE,
			double p_x = 0.0, double p_y = 0.0, double p_z = 0.0) :
			name(p_name), type(p_type), kind(p_kind), x(p_x), y(p_y), z(p_z) {}

	// Builds the Variant on demand, because a Variant or Transform could not be a member of a row
	// built by constexpr code as plain numbers can. A BOOL was stored as 1.0 or 0.0 and comes back
	// by comparison with zero.
	Variant default_value() const {
		switch (kind) {
			case REAL:
				return x;
			case BOOL:
				return x != 0.0;
			case VECTOR3:
				return Vector3(real_t(x), real_t(y), real_t(z));
			case IDENTITY:
				return Transform();
			case NONE:
				break;
		}
		// A port of kind NONE answers with an empty Variant; the node's constructor skips such
		// ports instead of storing this value.
		return Variant();
	}
};

// One value of a choice: its constant's name, its label and its code.
struct VisualShaderTableChoice {
	// The position of an entry in its table is the value of the choice: register_choice binds the
	// constant to that index and choice_code looks the code up by it. Inserting or reordering
	// entries therefore changes the meaning of numbers already stored, while appending does not.
	const char *constant;
	const char *label;
	const char *code;
};

// The fixed description shared by the objects of one node class. Rows are built by a constructor
// and refined by chained calls that return changed copies, such as
// Row(...).choice(...).declaring_apart(...). Nodes keep a pointer to their row, so a row has to
// live as long as the nodes do; the ones here are static members.
struct VisualShaderTableRow {
	// Capacity of the port arrays. The If node uses the whole six inputs and TransformDecompose
	// the whole four outputs, so a larger node needs these raised first.
	static constexpr int MAX_INPUTS = 6;
	static constexpr int MAX_OUTPUTS = 4;

	const char *caption = nullptr;
	VisualShaderTablePort inputs[MAX_INPUTS];
	int input_count = 0;
	// What input ports outside the list answer (some families name every further port
	// like their last one, others leave it unnamed).
	VisualShaderTablePort outside_input;
	// Output ports outside the list answer like the last one.
	VisualShaderTablePort outputs[MAX_OUTPUTS];
	int output_count = 0;
	// Template for a node without a choice table. Once choices is set, choice_code no longer looks
	// at it.
	const char *code = nullptr;
	// True when the output can be declared by the statement that assigns it. Text that assigns
	// inside braces or branches needs false, since a declaration there would go out of scope at
	// the closing brace.
	bool inline_output_declarations = true;
	// Name of the one property offered for editing, or null for a node that has none.
	const char *editable = nullptr;

	const char *choice_property = nullptr;
	const VisualShaderTableChoice *choices = nullptr;
	int choice_count = 0;
	int initial_choice = 0;
	// Template for a choice value outside the table. Null makes render return an empty string, so
	// nothing is written for the node.
	const char *outside_code = nullptr;
	// Values whose code assigns the output in several statements, so the generator must
	// declare it first; a setter sets the flag from this mask when the mask is not empty.
	uint64_t declared_apart = 0;
	// Decides what an outside value does to the declaration flag when the mask is in use: true
	// leaves the flag as the previous value set it, false puts it back to inline.
	bool outside_keeps_declarations = false;

	constexpr VisualShaderTableRow(const char *p_caption, std::initializer_list<VisualShaderTablePort> p_inputs,
			VisualShaderTablePort p_outside, std::initializer_list<VisualShaderTablePort> p_outputs,
			const char *p_code = nullptr) :
			caption(p_caption), outside_input(p_outside), code(p_code) {
		// Copies the lists into the arrays and counts them on the way. The lists must fit
		// MAX_INPUTS and MAX_OUTPUTS, because the index is not compared with either.
		for (const VisualShaderTablePort &port : p_inputs) {
			inputs[input_count++] = port;
		}
		for (const VisualShaderTablePort &port : p_outputs) {
			outputs[output_count++] = port;
		}
	}

	// Takes the table by reference to an array so that its length N comes from the type and cannot
	// disagree with the table. Just the pointer is kept, so the table must be static. It also sets
	// editable to the same property; an editing call meant to name another one has to come after
	// it.
	template <size_t N>
	constexpr VisualShaderTableRow choice(const char *p_property, const VisualShaderTableChoice (&p_choices)[N],
			const char *p_outside_code, int p_initial = 0) const {
		VisualShaderTableRow r = *this;
		r.choice_property = p_property;
		r.editable = p_property;
		r.choices = p_choices;
		r.choice_count = int(N);
		r.outside_code = p_outside_code;
		r.initial_choice = p_initial;
		return r;
	}
	// Sets one bit per listed value. For { 4, 7, 8 } the mask is 16 + 128 + 256 = 400. Values must
	// lie in 0 to 63 to fit the 64 bits. The node's constructor does not consult the mask, so the
	// initial choice should not be in it unless the row is also marked with
	// outputs_declared_apart.
	constexpr VisualShaderTableRow declaring_apart(std::initializer_list<int> p_values, bool p_outside_keeps) const {
		VisualShaderTableRow r = *this;
		for (int value : p_values) {
			r.declared_apart |= uint64_t(1) << value;
		}
		r.outside_keeps_declarations = p_outside_keeps;
		return r;
	}
	// For rows whose code needs the earlier declaration whatever the choice. The mask stays empty,
	// so set_choice leaves the flag alone.
	constexpr VisualShaderTableRow outputs_declared_apart() const {
		VisualShaderTableRow r = *this;
		r.inline_output_declarations = false;
		return r;
	}
	// Names the editable property for rows without a choice table; the constant nodes use it for
	// "constant".
	constexpr VisualShaderTableRow editing(const char *p_property) const {
		VisualShaderTableRow r = *this;
		r.editable = p_property;
		return r;
	}
};

namespace {

typedef VisualShaderTablePort Port;
typedef VisualShaderTableRow Row;
typedef VisualShaderTableChoice Choice;

// The one-letter helpers with a value give the port a stored default, so an input made with S and
// no number starts at 0.0 and not at an empty Variant.
constexpr Port S(const char *p_name, double p_value = 0.0) {
	return Port(p_name, SCALAR, Port::REAL, p_value);
}
constexpr Port V(const char *p_name, double p_x = 0.0, double p_y = 0.0, double p_z = 0.0) {
	return Port(p_name, VECTOR, Port::VECTOR3, p_x, p_y, p_z);
}
// The flag travels as 1.0 or 0.0 because a port keeps its default as doubles; default_value turns
// it back into a bool.
constexpr Port B(const char *p_name, bool p_value) {
	return Port(p_name, BOOLEAN, Port::BOOL, p_value ? 1.0 : 0.0);
}
constexpr Port X(const char *p_name) {
	return Port(p_name, TRANSFORM, Port::IDENTITY);
}
// A port without a stored default (every output, and a few inputs).
constexpr Port P(const char *p_name, VisualShaderNode::PortType p_type) {
	return Port(p_name, p_type);
}

// A table whose values outside it write nothing.
const char *const NO_CODE = nullptr;

} // namespace

// ---- The generic node ----

VisualShaderTableNode::VisualShaderTableNode(const VisualShaderTableRow *p_row) :
		row(p_row), choice(p_row->initial_choice) {
	// Takes the starting flag from the row and then stores the defaults by port index. Inputs of
	// kind NONE, such as Fresnel's normal and view, get no default, which lets their code fall
	// back on a built-in when nothing is connected.
	inline_output_declarations = p_row->inline_output_declarations;
	for (int i = 0; i < p_row->input_count; i++) {
		if (p_row->inputs[i].kind != Port::NONE) {
			set_input_port_default_value(i, p_row->inputs[i].default_value());
		}
	}
}

// Publishes a choice table to the editor and to scripts. The labels are joined in table order,
// "Add,Sub,Multiply" and so on, so the position picked in the list equals the table index, and the
// same index is bound to the entry's constant. The setter and getter names must already be bound
// as methods of the class.
void VisualShaderTableNode::register_choice(const StringName &p_class, const VisualShaderTableRow &p_row,
		const char *p_setter, const char *p_getter) {
	String labels;
	for (int i = 0; i < p_row.choice_count; i++) {
		if (i) {
			labels += ",";
		}
		labels += p_row.choices[i].label;
	}
	ClassDB::add_property(p_class, PropertyInfo(Variant::INT, p_row.choice_property, PROPERTY_HINT_ENUM, labels),
			p_setter, p_getter);
	for (int i = 0; i < p_row.choice_count; i++) {
		// The empty StringName is the enum argument, so the constant is bound without naming an
		// enum.
		ClassDB::bind_integer_constant(p_class, StringName(), p_row.choices[i].constant, i);
	}
}

// The property name is fixed to "constant", matching the name the constant rows pass to editing.
// The type decides which editor the value gets.
void VisualShaderTableNode::register_constant(const StringName &p_class, Variant::Type p_type) {
	ClassDB::add_property(p_class, PropertyInfo(p_type, "constant"), "set_constant", "get_constant");
}

// Stores the value even when it lies outside the table, so a foreign number is kept and
// choice_code answers it with the outside text. The flag is touched just for rows with a mask.
void VisualShaderTableNode::set_choice(int p_value) {
	choice = p_value;
	if (row->declared_apart) {
		// The range test comes before the shift, since shifting by a negative amount or by 64 and
		// more is undefined. With the vector function mask 48 (bits 4 and 5), value 5 gives 48 >>
		// 5 = 1, so the output is declared apart; value 3 gives 6, whose lowest bit is 0, so it
		// stays inline.
		if (p_value >= 0 && p_value < row->choice_count) {
			inline_output_declarations = !((row->declared_apart >> p_value) & 1);
		} else if (!row->outside_keeps_declarations) {
			inline_output_declarations = true;
		}
	}
	// Comes last, so that a listener regenerating the code sees the new choice together with its
	// matching flag.
	emit_changed();
}

// Returns the template for the present state, or null when nothing is to be written. Rows without
// a table use their single template.
const char *VisualShaderTableNode::choice_code() const {
	if (!row->choices) {
		return row->code;
	}
	return choice >= 0 && choice < row->choice_count ? row->choices[choice].code : row->outside_code;
}

namespace {

// A placeholder at p_at: "{i3}", "{o0}", "{k11}". Gives its kind and index and moves
// p_at past it; anything else is literal text.
bool read_placeholder(const char *&p_at, char &r_kind, int &r_index) {
	const char *c = p_at;
	// The tests stop at the first mismatch, so a lone brace at the end of the text never leads to
	// reading beyond its terminator. A brace that opens a shader block is followed by a newline,
	// not by i, o or k, and so passes as literal text.
	if (c[0] != '{' || (c[1] != 'i' && c[1] != 'o' && c[1] != 'k') || c[2] < '0' || c[2] > '9') {
		return false;
	}
	// Reads a decimal number of one or more digits; for "{k11}" the index goes 1, then 1 * 10 + 1
	// = 11.
	int index = 0;
	c += 2;
	while (*c >= '0' && *c <= '9') {
		index = index * 10 + (*c++ - '0');
	}
	// On failure p_at has not moved, so the caller copies the brace as an ordinary character and
	// goes on from the next one.
	if (*c != '}') {
		return false;
	}
	r_kind = p_at[1];
	r_index = index;
	p_at = c + 1;
	return true;
}

} // namespace

// Expands a template into finished lines: {iN} takes an input text, {oN} an output text and {kN}
// one of the extra values. It adds a leading tab, a tab after each newline and one closing
// newline, so templates are written without the outer indent and without a final newline. The port
// counts are virtual, so the arrays passed in must cover what the node currently reports. A null
// template gives an empty string.
String VisualShaderTableNode::render(const char *p_template, const String *p_in, const String *p_out,
		const String *p_values, int p_value_count) const {
	if (!p_template) {
		return String();
	}
	// Negative counts are taken as zero, which leaves the matching array unread. The constant
	// nodes have no inputs and pass null for p_in on the strength of this.
	const int in_count = MAX(0, get_input_port_count());
	const int out_count = MAX(0, get_output_port_count());
	// The texts a template may reach; an index past them writes nothing.
	auto text_of = [&](char p_kind, int p_index) -> const String * {
		if (p_kind == 'i') {
			return p_index < in_count ? &p_in[p_index] : nullptr;
		}
		if (p_kind == 'o') {
			return p_index < out_count ? &p_out[p_index] : nullptr;
		}
		return p_index < p_value_count ? &p_values[p_index] : nullptr;
	};

	// Measured first, then written in place: one allocation per node's code.
	int length = 2; // the first line's tab and newline
	// This pass must count exactly what the second one writes. For "{o0} = {i0} + {i1};" with
	// texts "out", "a" and "b" the literal characters are 7, the texts 5, and with the starting 2
	// the length is 14.
	for (const char *c = p_template; *c;) {
		char kind;
		int index;
		if (read_placeholder(c, kind, index)) {
			const String *text = text_of(kind, index);
			length += text ? text->length() : 0;
			continue;
		}
		// A newline counts twice because the writing pass puts a tab behind it.
		length += *c == '\n' ? 2 : 1;
		c++;
	}
	String out;
	// The extra element holds the terminating zero. If the allocation fails, the node contributes
	// no code.
	if (out.resize(length + 1) != OK) {
		return String();
	}
	CharType *w = out.ptrw();
	*w++ = '\t';
	for (const char *c = p_template; *c;) {
		char kind;
		int index;
		if (read_placeholder(c, kind, index)) {
			const String *text = text_of(kind, index);
			// An empty text is skipped before the copy, so its pointer is not handed to memcpy.
			if (text && !text->empty()) {
				memcpy(w, text->ptr(), size_t(text->length()) * sizeof(CharType));
				w += text->length();
			}
			continue;
		}
		if (*c == '\n') {
			*w++ = '\n';
			*w++ = '\t';
		} else {
			*w++ = CharType((unsigned char)*c);
		}
		// Advances past one literal character; a placeholder has already moved c and went back to
		// the loop head.
		c++;
	}
	*w++ = '\n';
	*w = 0;
	return out;
}

namespace {

// "%.6f" of the value, as the engine's formatter writes it: a sign below zero, then the
// magnitude's six decimals. Finite values, which always print a point and six decimals,
// go straight through snprintf.
String fixed6(double p_value) {
	// The sign is taken off here and written separately, so both branches format a magnitude.
	// -0.25 becomes "-0.250000" and 3 becomes "3.000000"; the decimals matter because a bare 3 in
	// the shader language is an integer.
	const double magnitude = p_value < 0 ? -p_value : p_value;
	// Infinity and NaN go through the engine's own number formatting. NaN compares false with
	// zero, so it gets no minus sign.
	if (!std::isfinite(p_value)) {
		return (p_value < 0 ? "-" : "") + String::num(magnitude, 6).pad_decimals(6);
	}
	// Large enough for the longest finite double: 309 digits before the point, the point, six
	// decimals, a sign and the terminator make 318 characters.
	char text[400];
	text[0] = '-';
	// A negative value is printed behind the minus already at index 0; otherwise printing starts
	// at index 0 and overwrites it.
	const int start = p_value < 0 ? 1 : 0;
	snprintf(text + start, sizeof(text) - 1, "%.6f", magnitude);
	return String(text);
}

} // namespace

// Splits a constant into its numbers and renders the row's template with them as {k0}, {k1} and so
// on. The template and this order belong together: colours give r, g, b, a and vectors x, y, z.
// Twelve slots are enough for the largest case, a transform with nine basis numbers and three of
// the origin.
String VisualShaderTableNode::constant_code(const Variant &p_value, const String *p_out) const {
	String values[12];
	int count = 0;
	switch (p_value.get_type()) {
		case Variant::BOOL:
			values[count++] = bool(p_value) ? "true" : "false";
			break;
		case Variant::REAL:
			values[count++] = fixed6(double(p_value));
			break;
		case Variant::COLOR: {
			const Color c = p_value;
			for (float component : { c.r, c.g, c.b, c.a }) {
				values[count++] = fixed6(component);
			}
		} break;
		case Variant::VECTOR3: {
			const Vector3 v = p_value;
			for (int i = 0; i < 3; i++) {
				values[count++] = fixed6(v[i]);
			}
		} break;
		case Variant::TRANSFORM: {
			const Transform t = p_value;
			// Stores the basis row by row, so element [r][c] becomes {k(3r + c)}; row 1, column 2
			// is {k5}. The transform template picks {k0}, {k3}, {k6} to make its first column out
			// of these.
			for (int r = 0; r < 3; r++) {
				for (int c = 0; c < 3; c++) {
					values[count++] = fixed6(t.basis.elements[r][c]);
				}
			}
			// The origin follows the basis as {k9} to {k11}.
			for (int i = 0; i < 3; i++) {
				values[count++] = fixed6(t.origin[i]);
			}
		} break;
		// Another type leaves the count at 0, and each {k} in the template then writes nothing.
		default:
			break;
	}
	return render(row->code, nullptr, p_out, values, count);
}

String VisualShaderTableNode::get_caption() const {
	return row->caption;
}

int VisualShaderTableNode::get_input_port_count() const {
	return row->input_count;
}

VisualShaderNode::PortType VisualShaderTableNode::get_input_port_type(int p_port) const {
	// A port index outside the list, negative ones included, gets the row's outside_input instead
	// of an error.
	return p_port >= 0 && p_port < row->input_count ? row->inputs[p_port].type : row->outside_input.type;
}

String VisualShaderTableNode::get_input_port_name(int p_port) const {
	return p_port >= 0 && p_port < row->input_count ? row->inputs[p_port].name : row->outside_input.name;
}

int VisualShaderTableNode::get_output_port_count() const {
	return row->output_count;
}

namespace {

// Every row has an output; a port outside the list answers like the last one.
const VisualShaderTablePort &output_port(const VisualShaderTableRow &p_row, int p_port) {
	// With two outputs, port 7 and port -1 both answer as outputs[1]. The MAX keeps the index at 0
	// for a row without outputs, where the slot is a default port with no name.
	return p_row.outputs[p_port >= 0 && p_port < p_row.output_count ? p_port : MAX(0, p_row.output_count - 1)];
}

} // namespace

VisualShaderNode::PortType VisualShaderTableNode::get_output_port_type(int p_port) const {
	return output_port(*row, p_port).type;
}

String VisualShaderTableNode::get_output_port_name(int p_port) const {
	// A default-built port has a null name, which is turned into an empty string here.
	const char *name = output_port(*row, p_port).name;
	return name ? name : "";
}

// An empty list means that the node shows no property of its own for editing.
Vector<StringName> VisualShaderTableNode::get_editable_properties() const {
	Vector<StringName> names;
	if (row->editable) {
		names.push_back(row->editable);
	}
	return names;
}

// Enough for nodes whose text depends on the choice and the variable names alone. The mode, the
// graph and the node id play no part, and no {k} values are supplied, so templates that use {k}
// need a caller of their own.
String VisualShaderTableNode::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	return render(choice_code(), p_input_vars, p_output_vars);
}

// ---- The rows ----

// Each line defines a class's registration of its script API and its row.
#define VISUAL_SHADER_ROW(m_class)          \
	void m_class::register_methods() {} \
	const VisualShaderTableRow m_class::row

// Binds the accessor pair before register_choice adds the property that names them. m_choice
// appears just in pasted or quoted form, which is why the keyword operator can be passed as an
// argument. The macro ends in an open definition, so the row must follow after an equals sign.
#define VISUAL_SHADER_CHOICE_ROW(m_class, m_choice)                                              \
	void m_class::register_methods() {                                                           \
		ClassDB::bind_method("set_" #m_choice, &m_class::set_##m_choice);                        \
		ClassDB::bind_method("get_" #m_choice, &m_class::get_##m_choice);                        \
		register_choice(get_class_static(), m_class::row, "set_" #m_choice, "get_" #m_choice); \
	}                                                                                            \
	const VisualShaderTableRow m_class::row

// The variant type is written without its scope, as in REAL for Variant::REAL. It has to fit what
// the class's set_constant takes and what constant_code splits into numbers.
#define VISUAL_SHADER_CONSTANT_ROW(m_class, m_variant_type)                \
	void m_class::register_methods() {                                     \
		ClassDB::bind_method("set_constant", &m_class::set_constant);      \
		ClassDB::bind_method("get_constant", &m_class::get_constant);      \
		register_constant(get_class_static(), Variant::m_variant_type);    \
	}                                                                      \
	const VisualShaderTableRow m_class::row

// Constants. A transform's basis columns are its rows' components taken down the rows.

VISUAL_SHADER_CONSTANT_ROW(VisualShaderNodeScalarConstant, REAL) =
		Row("Scalar", {}, P("", SCALAR), { P("", SCALAR) }, "{o0} = {k0};").editing("constant");
VISUAL_SHADER_CONSTANT_ROW(VisualShaderNodeBooleanConstant, BOOL) =
		Row("Boolean", {}, P("", SCALAR), { P("", BOOLEAN) }, "{o0} = {k0};").editing("constant");
// The colour is split over two outputs: the first three numbers form the vector and {k3}, the
// alpha, goes to the second output. Each gets a single statement, so both can be declared inline.
VISUAL_SHADER_CONSTANT_ROW(VisualShaderNodeColorConstant, COLOR) =
		Row("Color", {}, P("", SCALAR), { P("", VECTOR), P("alpha", SCALAR) },
				"{o0} = vec3({k0}, {k1}, {k2});\n{o1} = {k3};")
				.editing("constant");
VISUAL_SHADER_CONSTANT_ROW(VisualShaderNodeVec3Constant, VECTOR3) =
		Row("Vector", {}, P("", SCALAR), { P("", VECTOR) }, "{o0} = vec3({k0}, {k1}, {k2});").editing("constant");
// Each vec4 is one matrix column, built from {k} values three apart because constant_code delivers
// the basis by rows. The fourth components 0.0, 0.0, 0.0 and 1.0 keep the matrix affine, with the
// origin in the last column.
VISUAL_SHADER_CONSTANT_ROW(VisualShaderNodeTransformConstant, TRANSFORM) =
		Row("Transform", {}, P("", SCALAR), { P("", TRANSFORM) },
				"{o0} = mat4(vec4({k0}, {k3}, {k6}, 0.0), vec4({k1}, {k4}, {k7}, 0.0), vec4({k2}, {k5}, {k8}, 0.0), "
				"vec4({k9}, {k10}, {k11}, 1.0));")
				.editing("constant");

// Operators.

namespace {

// Values 0 to 9 in order. The scalar and vector tables agree for 0 to 7 and then part: 8 is Atan2
// here but Cross in the vector table, so an operator number cannot be carried from one node to the
// other.
const Choice scalar_ops[] = {
	{ "OP_ADD", "Add", "{o0} = {i0} + {i1};" },
	{ "OP_SUB", "Sub", "{o0} = {i0} - {i1};" },
	{ "OP_MUL", "Multiply", "{o0} = {i0} * {i1};" },
	{ "OP_DIV", "Divide", "{o0} = {i0} / {i1};" },
	{ "OP_MOD", "Remainder", "{o0} = mod({i0}, {i1});" },
	{ "OP_POW", "Power", "{o0} = pow({i0}, {i1});" },
	{ "OP_MAX", "Max", "{o0} = max({i0}, {i1});" },
	{ "OP_MIN", "Min", "{o0} = min({i0}, {i1});" },
	{ "OP_ATAN2", "Atan2", "{o0} = atan({i0}, {i1});" },
	{ "OP_STEP", "Step", "{o0} = step({i0}, {i1});" },
};

// Mostly componentwise versions of the scalar operators. Cross and Reflect are the exceptions,
// where a component of the result depends on the other components; for Reflect the second input is
// the normal and the shader function expects it to have unit length.
const Choice vector_ops[] = {
	{ "OP_ADD", "Add", "{o0} = {i0} + {i1};" },
	{ "OP_SUB", "Sub", "{o0} = {i0} - {i1};" },
	{ "OP_MUL", "Multiply", "{o0} = {i0} * {i1};" },
	{ "OP_DIV", "Divide", "{o0} = {i0} / {i1};" },
	{ "OP_MOD", "Remainder", "{o0} = mod({i0}, {i1});" },
	{ "OP_POW", "Power", "{o0} = pow({i0}, {i1});" },
	{ "OP_MAX", "Max", "{o0} = max({i0}, {i1});" },
	{ "OP_MIN", "Min", "{o0} = min({i0}, {i1});" },
	{ "OP_CROSS", "Cross", "{o0} = cross({i0}, {i1});" },
	{ "OP_ATAN2", "Atan2", "{o0} = atan({i0}, {i1});" },
	{ "OP_REFLECT", "Reflect", "{o0} = reflect({i0}, {i1});" },
	{ "OP_STEP", "Step", "{o0} = step({i0}, {i1});" },
};

// The per-component modes give the block of one component, {k0}; the node writes it for
// x, y and z.
#define COLOR_OP_BLOCK(m_low, m_high)                                                                         \
	"{\n\tfloat base = {i0}.{k0};\n\tfloat blend = {i1}.{k0};\n\tif (base < 0.5) {\n\t\t{o0}.{k0} = " m_low \
	";\n\t} else {\n\t\t{o0}.{k0} = " m_high ";\n\t}\n}"

const Choice color_ops[] = {
	{ "OP_SCREEN", "Screen", "{o0} = vec3(1.0) - (vec3(1.0) - {i0}) * (vec3(1.0) - {i1});" },
	{ "OP_DIFFERENCE", "Difference", "{o0} = abs({i0} - {i1});" },
	{ "OP_DARKEN", "Darken", "{o0} = min({i0}, {i1});" },
	{ "OP_LIGHTEN", "Lighten", "{o0} = max({i0}, {i1});" },
	{ "OP_OVERLAY", "Overlay", COLOR_OP_BLOCK("2.0 * base * blend", "1.0 - 2.0 * (1.0 - blend) * (1.0 - base)") },
	{ "OP_DODGE", "Dodge", "{o0} = ({i0}) / (vec3(1.0) - {i1});" },
	{ "OP_BURN", "Burn", "{o0} = vec3(1.0) - (vec3(1.0) - {i0}) / ({i1});" },
	{ "OP_SOFT_LIGHT", "SoftLight",
			COLOR_OP_BLOCK("(base * (blend + 0.5))", "(1.0 - (1.0 - base) * (1.0 - (blend - 0.5)))") },
	{ "OP_HARD_LIGHT", "HardLight",
			COLOR_OP_BLOCK("(base * (2.0 * blend))", "(1.0 - (1.0 - base) * (1.0 - 2.0 * (blend - 0.5)))") },
};

#undef COLOR_OP_BLOCK

// Operand order matters for the first two, since matrix products do not commute. The per-component
// product gives the same result either way round. The last entry also serves as the row's code for
// values outside the table.
const Choice transform_mult_ops[] = {
	{ "OP_AxB", "A x B", "{o0} = {i0} * {i1};" },
	{ "OP_BxA", "B x A", "{o0} = {i1} * {i0};" },
	{ "OP_AxB_COMP", "A x B(per component)", "{o0} = matrixCompMult({i0}, {i1});" },
	{ "OP_BxA_COMP", "B x A(per component)", "{o0} = matrixCompMult({i1}, {i0});" },
};

// The fourth component decides whether a translation takes part. With an identity basis and origin
// (5, 0, 0), the vector (1, 0, 0) becomes (6, 0, 0) under A x B with 1.0, and stays (1, 0, 0)
// under the 3x3 form with 0.0. Putting the vector on the left multiplies by the transposed matrix.
const Choice transform_vec_mult_ops[] = {
	{ "OP_AxB", "A x B", "{o0} = ({i0} * vec4({i1}, 1.0)).xyz;" },
	{ "OP_BxA", "B x A", "{o0} = (vec4({i1}, 1.0) * {i0}).xyz;" },
	{ "OP_3x3_AxB", "A x B (3x3)", "{o0} = ({i0} * vec4({i1}, 0.0)).xyz;" },
	{ "OP_3x3_BxA", "B x A (3x3)", "{o0} = (vec4({i1}, 0.0) * {i0}).xyz;" },
};

} // namespace

// A value outside a table writes a typed zero, so the output is still assigned; the
// transform products keep their last product for it.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeScalarOp, operator) =
		Row("ScalarOp", { S("a"), S("b") }, P("b", SCALAR), { P("op", SCALAR) })
				.choice("operator", scalar_ops, "{o0} = 0.0;");
// The outside text has to match the output type, hence vec3(0.0) here where the scalar operator
// writes 0.0.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeVectorOp, operator) =
		Row("VectorOp", { V("a"), V("b") }, P("b", VECTOR), { P("op", VECTOR) })
				.choice("operator", vector_ops, "{o0} = vec3(0.0);");
// Values 4, 7 and 8 assign the output one component at a time, so it must exist beforehand. An
// outside value writes no code and leaves the declaration flag as it was.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeColorOp, operator) =
		Row("ColorOp", { V("a"), V("b") }, P("b", VECTOR), { P("op", VECTOR) })
				.choice("operator", color_ops, NO_CODE)
				.declaring_apart({ 4, 7, 8 }, true);
// The inputs default to the identity transform, so with one side unconnected the matrix product
// passes the other side through.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeTransformMult, operator) =
		Row("TransformMult", { X("a"), X("b") }, P("b", TRANSFORM), { P("mult", TRANSFORM) })
				.choice("operator", transform_mult_ops, transform_mult_ops[3].code);
// Mixed inputs: a is a transform and b a vector, and the result is cut back to a vector by .xyz in
// the templates.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeTransformVecMult, operator) =
		Row("TransformVectorMult", { X("a"), V("b") }, P("b", VECTOR), { P("", VECTOR) })
				.choice("operator", transform_vec_mult_ops, transform_vec_mult_ops[3].code);

// Handles the operators whose template covers a single component. The mask doubles as the test for
// them, so a new block operator has to be listed in declaring_apart to be written three times.
String VisualShaderNodeColorOp::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	const int op = get_choice();
	// The range test again guards the shift. Plain operators and outside values go to the generic
	// version, which renders once.
	if (op < 0 || op >= get_row().choice_count || !((get_row().declared_apart >> op) & 1)) {
		return VisualShaderTableNode::generate_code(p_mode, p_type, p_id, p_input_vars, p_output_vars, p_for_preview);
	}
	String code;
	// Renders the same block with {k0} as x, y and z in turn. The braces in the template give each
	// copy its own scope, so base and blend can be declared three times.
	for (const char *component : { "x", "y", "z" }) {
		const String letter = component;
		code += render(choice_code(), p_input_vars, p_output_vars, &letter, 1);
	}
	return code;
}

// Functions.

namespace {

// The index of Sign, 13, is used as the starting choice of the scalar function row, so entries
// inserted before it would shift that default. Saturate clamps to the range 0 to 1.
const Choice scalar_funcs[] = {
	{ "FUNC_SIN", "Sin", "{o0} = sin({i0});" },
	{ "FUNC_COS", "Cos", "{o0} = cos({i0});" },
	{ "FUNC_TAN", "Tan", "{o0} = tan({i0});" },
	{ "FUNC_ASIN", "ASin", "{o0} = asin({i0});" },
	{ "FUNC_ACOS", "ACos", "{o0} = acos({i0});" },
	{ "FUNC_ATAN", "ATan", "{o0} = atan({i0});" },
	{ "FUNC_SINH", "SinH", "{o0} = sinh({i0});" },
	{ "FUNC_COSH", "CosH", "{o0} = cosh({i0});" },
	{ "FUNC_TANH", "TanH", "{o0} = tanh({i0});" },
	{ "FUNC_LOG", "Log", "{o0} = log({i0});" },
	{ "FUNC_EXP", "Exp", "{o0} = exp({i0});" },
	{ "FUNC_SQRT", "Sqrt", "{o0} = sqrt({i0});" },
	{ "FUNC_ABS", "Abs", "{o0} = abs({i0});" },
	{ "FUNC_SIGN", "Sign", "{o0} = sign({i0});" },
	{ "FUNC_FLOOR", "Floor", "{o0} = floor({i0});" },
	{ "FUNC_ROUND", "Round", "{o0} = round({i0});" },
	{ "FUNC_CEIL", "Ceil", "{o0} = ceil({i0});" },
	{ "FUNC_FRAC", "Frac", "{o0} = fract({i0});" },
	{ "FUNC_SATURATE", "Saturate", "{o0} = min(max({i0}, 0.0), 1.0);" },
	{ "FUNC_NEGATE", "Negate", "{o0} = -({i0});" },
	{ "FUNC_ACOSH", "ACosH", "{o0} = acosh({i0});" },
	{ "FUNC_ASINH", "ASinH", "{o0} = asinh({i0});" },
	{ "FUNC_ATANH", "ATanH", "{o0} = atanh({i0});" },
	{ "FUNC_DEGREES", "Degrees", "{o0} = degrees({i0});" },
	{ "FUNC_EXP2", "Exp2", "{o0} = exp2({i0});" },
	{ "FUNC_INVERSE_SQRT", "InverseSqrt", "{o0} = inversesqrt({i0});" },
	{ "FUNC_LOG2", "Log2", "{o0} = log2({i0});" },
	{ "FUNC_RADIANS", "Radians", "{o0} = radians({i0});" },
	{ "FUNC_RECIPROCAL", "Reciprocal", "{o0} = 1.0 / ({i0});" },
	{ "FUNC_ROUNDEVEN", "RoundEven", "{o0} = roundEven({i0});" },
	{ "FUNC_TRUNC", "Trunc", "{o0} = trunc({i0});" },
	{ "FUNC_ONEMINUS", "OneMinus", "{o0} = 1.0 - {i0};" },
};

// RGB2HSV and HSV2RGB, indexes 4 and 5, are blocks and are listed in the row's mask. Hue runs from
// 0 to 1. Pure red (1, 0, 0) gives q = (1, 0, 0, 0), d = 1 and the result (0, 1, 1); the tiny e
// keeps both divisions defined for greys and black, where d or q.x is 0. Backwards, (1/3, 1, 1)
// gives p = (1, 3, 1), clamped after subtracting 1 to (0, 1, 0), which is green.
const Choice vector_funcs[] = {
	{ "FUNC_NORMALIZE", "Normalize", "{o0} = normalize({i0});" },
	{ "FUNC_SATURATE", "Saturate", "{o0} = max(min({i0}, vec3(1.0)), vec3(0.0));" },
	{ "FUNC_NEGATE", "Negate", "{o0} = -({i0});" },
	{ "FUNC_RECIPROCAL", "Reciprocal", "{o0} = 1.0 / ({i0});" },
	{ "FUNC_RGB2HSV", "RGB2HSV",
			"{\n"
			"\tvec3 c = {i0};\n"
			"\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
			"\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
			"\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
			"\tfloat d = q.x - min(q.w, q.y);\n"
			"\tfloat e = 1.0e-10;\n"
			"\t{o0} = vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n"
			"}" },
	{ "FUNC_HSV2RGB", "HSV2RGB",
			"{\n"
			"\tvec3 c = {i0};\n"
			"\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
			"\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n"
			"\t{o0} = c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n"
			"}" },
	{ "FUNC_ABS", "Abs", "{o0} = abs({i0});" },
	{ "FUNC_ACOS", "ACos", "{o0} = acos({i0});" },
	{ "FUNC_ACOSH", "ACosH", "{o0} = acosh({i0});" },
	{ "FUNC_ASIN", "ASin", "{o0} = asin({i0});" },
	{ "FUNC_ASINH", "ASinH", "{o0} = asinh({i0});" },
	{ "FUNC_ATAN", "ATan", "{o0} = atan({i0});" },
	{ "FUNC_ATANH", "ATanH", "{o0} = atanh({i0});" },
	{ "FUNC_CEIL", "Ceil", "{o0} = ceil({i0});" },
	{ "FUNC_COS", "Cos", "{o0} = cos({i0});" },
	{ "FUNC_COSH", "CosH", "{o0} = cosh({i0});" },
	{ "FUNC_DEGREES", "Degrees", "{o0} = degrees({i0});" },
	{ "FUNC_EXP", "Exp", "{o0} = exp({i0});" },
	{ "FUNC_EXP2", "Exp2", "{o0} = exp2({i0});" },
	{ "FUNC_FLOOR", "Floor", "{o0} = floor({i0});" },
	{ "FUNC_FRAC", "Frac", "{o0} = fract({i0});" },
	{ "FUNC_INVERSE_SQRT", "InverseSqrt", "{o0} = inversesqrt({i0});" },
	{ "FUNC_LOG", "Log", "{o0} = log({i0});" },
	{ "FUNC_LOG2", "Log2", "{o0} = log2({i0});" },
	{ "FUNC_RADIANS", "Radians", "{o0} = radians({i0});" },
	{ "FUNC_ROUND", "Round", "{o0} = round({i0});" },
	{ "FUNC_ROUNDEVEN", "RoundEven", "{o0} = roundEven({i0});" },
	{ "FUNC_SIGN", "Sign", "{o0} = sign({i0});" },
	{ "FUNC_SIN", "Sin", "{o0} = sin({i0});" },
	{ "FUNC_SINH", "SinH", "{o0} = sinh({i0});" },
	{ "FUNC_SQRT", "Sqrt", "{o0} = sqrt({i0});" },
	{ "FUNC_TAN", "Tan", "{o0} = tan({i0});" },
	{ "FUNC_TANH", "TanH", "{o0} = tanh({i0});" },
	{ "FUNC_TRUNC", "Trunc", "{o0} = trunc({i0});" },
	{ "FUNC_ONEMINUS", "OneMinus", "{o0} = vec3(1.0, 1.0, 1.0) - {i0};" },
};

const Choice color_funcs[] = {
	{ "FUNC_GRAYSCALE", "Grayscale",
			"{\n"
			"\tvec3 c = {i0};\n"
			"\tfloat max1 = max(c.r, c.g);\n"
			"\tfloat max2 = max(max1, c.b);\n"
			"\tfloat max3 = max(max1, max2);\n"
			"\t{o0} = vec3(max3, max3, max3);\n"
			"}" },
	{ "FUNC_SEPIA", "Sepia",
			"{\n"
			"\tvec3 c = {i0};\n"
			"\tfloat r = (c.r * .393) + (c.g *.769) + (c.b * .189);\n"
			"\tfloat g = (c.r * .349) + (c.g *.686) + (c.b * .168);\n"
			"\tfloat b = (c.r * .272) + (c.g *.534) + (c.b * .131);\n"
			"\t{o0} = vec3(r, g, b);\n"
			"}" },
};

// Inverse undoes a whole transform, translation included. Transpose equals the inverse just for a
// pure rotation.
const Choice transform_funcs[] = {
	{ "FUNC_INVERSE", "Inverse", "{o0} = inverse({i0});" },
	{ "FUNC_TRANSPOSE", "Transpose", "{o0} = transpose({i0});" },
};

// Shared by the scalar and the vector derivatives.
const Choice derivative_funcs[] = {
	{ "FUNC_SUM", "Sum", "{o0} = fwidth({i0});" },
	{ "FUNC_X", "X", "{o0} = dFdx({i0});" },
	{ "FUNC_Y", "Y", "{o0} = dFdy({i0});" },
};

} // namespace

// Starts at index 13, Sign, where the other function nodes start at index 0.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeScalarFunc, function) =
		Row("ScalarFunc", { S("") }, P("", SCALAR), { P("", SCALAR) }).choice("function", scalar_funcs, "{o0} = 0.0;", 13);
// Values 4 and 5 are the colour space blocks. An outside value writes one plain assignment, so it
// puts the flag back to inline, unlike the colour operator, which writes nothing for such a value.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeVectorFunc, function) =
		Row("VectorFunc", { V("") }, P("", VECTOR), { P("", VECTOR) })
				.choice("function", vector_funcs, "{o0} = vec3(0.0);")
				.declaring_apart({ 4, 5 }, false);
// Both colour functions write blocks; any other value writes nothing.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeColorFunc, function) =
		Row("ColorFunc", { V("") }, P("", VECTOR), { P("", VECTOR) })
				.choice("function", color_funcs, NO_CODE)
				.outputs_declared_apart();
// An outside value yields mat4(1.0), the identity, so the output is still a usable transform.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeTransformFunc, function) =
		Row("TransformFunc", { X("") }, P("", TRANSFORM), { P("", TRANSFORM) })
				.choice("function", transform_funcs, "{o0} = mat4(1.0);");
// Shares its table with the vector version; that works because the derivative functions accept
// both types. Just the outside text differs, having to match the output type.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeScalarDerivativeFunc, function) =
		Row("ScalarDerivativeFunc", { S("") }, P("", SCALAR), { P("", SCALAR) })
				.choice("function", derivative_funcs, "{o0} = 0.0;");
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeVectorDerivativeFunc, function) =
		Row("VectorDerivativeFunc", { V("") }, P("", VECTOR), { P("", VECTOR) })
				.choice("function", derivative_funcs, "{o0} = vec3(0.0);");

// Compose and decompose. A transform's four vectors are its mat4's columns.

VISUAL_SHADER_ROW(VisualShaderNodeVectorCompose) = Row("VectorCompose", { S("x"), S("y"), S("z") }, P("z", SCALAR),
		{ P("vec", VECTOR) }, "{o0} = vec3({i0}, {i1}, {i2});");
// The three axes get 0.0 as fourth component and the origin 1.0, which makes the result an affine
// matrix. With every input left at its zero default the basis is zero too, not the identity.
VISUAL_SHADER_ROW(VisualShaderNodeTransformCompose) =
		Row("TransformCompose", { V("x"), V("y"), V("z"), V("origin") }, P("origin", VECTOR), { P("xform", TRANSFORM) },
				"{o0} = mat4(vec4({i0}, 0.0), vec4({i1}, 0.0), vec4({i2}, 0.0), vec4({i3}, 1.0));");
// One statement per output, so the three results can be declared inline. The input text is
// repeated in each of them.
VISUAL_SHADER_ROW(VisualShaderNodeVectorDecompose) = Row("VectorDecompose", { V("vec") }, P("vec", VECTOR),
		{ P("x", SCALAR), P("y", SCALAR), P("z", SCALAR) }, "{o0} = {i0}.x;\n{o1} = {i0}.y;\n{o2} = {i0}.z;");
// The reverse of TransformCompose: indexing a mat4 gives a column, so [0] to [2] are the axes and
// [3] the origin. The fourth components are dropped by .xyz.
VISUAL_SHADER_ROW(VisualShaderNodeTransformDecompose) = Row("TransformDecompose", { X("xform") }, P("xform", TRANSFORM),
		{ P("x", VECTOR), P("y", VECTOR), P("z", VECTOR), P("origin", VECTOR) },
		"{o0} = {i0}[0].xyz;\n{o1} = {i0}[1].xyz;\n{o2} = {i0}[2].xyz;\n{o3} = {i0}[3].xyz;");

// Vector geometry.

VISUAL_SHADER_ROW(VisualShaderNodeVectorLen) =
		Row("VectorLen", { V("") }, P("", VECTOR), { P("length", SCALAR) }, "{o0} = length({i0});");
// Two perpendicular vectors give 0; (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
VISUAL_SHADER_ROW(VisualShaderNodeDotProduct) =
		Row("DotProduct", { V("a"), V("b") }, P("b", VECTOR), { P("dot", SCALAR) }, "{o0} = dot({i0}, {i1});");
// Both vectors are extended with 0.0, so the product is a 4x4 matrix.
VISUAL_SHADER_ROW(VisualShaderNodeOuterProduct) = Row("OuterProduct", { V("c"), V("r") }, P("", VECTOR),
		{ P("", TRANSFORM) }, "{o0} = outerProduct(vec4({i0}, 0.0), vec4({i1}, 0.0));");
// A determinant of 0 marks a transform that cannot be inverted, and a negative one a transform
// that mirrors.
VISUAL_SHADER_ROW(VisualShaderNodeDeterminant) =
		Row("Determinant", { X("") }, P("", TRANSFORM), { P("", SCALAR) }, "{o0} = determinant({i0});");
VISUAL_SHADER_ROW(VisualShaderNodeVectorDistance) =
		Row("Distance", { V("p0"), V("p1") }, P("", VECTOR), { P("", SCALAR) }, "{o0} = distance({i0}, {i1});");
// The port order is that of the shader function: incident vector, normal, ratio of refraction
// indexes. Both vectors are expected to have unit length, and a total reflection gives a zero
// vector.
VISUAL_SHADER_ROW(VisualShaderNodeVectorRefract) = Row("Refract", { V("I"), V("N"), S("eta") }, P("", VECTOR),
		{ P("", VECTOR) }, "{o0} = refract({i0}, {i1}, {i2});");
VISUAL_SHADER_ROW(VisualShaderNodeFaceForward) = Row("FaceForward", { V("N"), V("I"), V("Nref") }, P("", VECTOR),
		{ P("", VECTOR) }, "{o0} = faceforward({i0}, {i1}, {i2});");

namespace {

// Used when the invert input is connected: its value is unknown until the shader runs, so both
// terms are written and a conditional picks one. {k0} and {k1} are the normal and view texts that
// generate_code resolves.
const char *const FRESNEL_CHOSEN_IN_SHADER =
		"{o0} = {i2} ? (pow(clamp(dot({k0}, {k1}), 0.0, 1.0), {i3})) : (pow(1.0 - clamp(dot({k0}, {k1}), 0.0, 1.0), {i3}));";
// Used when invert is unconnected and its stored default is true, so the choice is settled while
// generating and the shader carries no conditional. Facing the viewer gives a dot product of 1 and
// so 1 here, where the plain term gives 0.
const char *const FRESNEL_INVERTED = "{o0} = pow(clamp(dot({k0}, {k1}), 0.0, 1.0), {i3});";

} // namespace

// The row's template is the plain (not inverted) term.
VISUAL_SHADER_ROW(VisualShaderNodeFresnel) = Row("Fresnel",
		{ P("normal", VECTOR), P("view", VECTOR), B("invert", false), S("power", 1.0) }, P("", VECTOR),
		{ P("result", SCALAR) }, "{o0} = pow(1.0 - clamp(dot({k0}, {k1}), 0.0, 1.0), {i3});");

// Ports 0 and 1 have no stored default, so the hint tells that a built-in is used when they are
// left open.
String VisualShaderNodeFresnel::get_input_port_default_hint(int p_port) const {
	return p_port == 0 || p_port == 1 ? "default" : "";
}

// Port 2 is excluded because generate_code reads the stored invert default itself; the template
// names {i2} just when the port is connected.
bool VisualShaderNodeFresnel::is_generate_input_var(int p_port) const {
	return p_port != 2;
}

String VisualShaderNodeFresnel::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	// An empty text means that the port has no source, and the built-in NORMAL or VIEW stands in.
	// The results are passed as {k0} and {k1}, because {i0} and {i1} would still render as the
	// empty texts.
	const String vectors[2] = {
		p_input_vars[0].empty() ? String("NORMAL") : p_input_vars[0],
		p_input_vars[1].empty() ? String("VIEW") : p_input_vars[1],
	};
	const auto connected = input_port_connected.find(2);
	const char *code = choice_code();
	// A connection outranks the stored default, which may still be true from before the port was
	// connected. A missing map entry counts as not connected.
	if (connected != input_port_connected.end() && connected->second) {
		code = FRESNEL_CHOSEN_IN_SHADER;
	} else if (get_input_port_default_value(2).truth_value()) {
		code = FRESNEL_INVERTED;
	}
	return render(code, p_input_vars, p_output_vars, vectors, 2);
}

// Interpolation and ranges.

VISUAL_SHADER_ROW(VisualShaderNodeScalarClamp) = Row("ScalarClamp", { S(""), S("min"), S("max", 1.0) }, P("", SCALAR),
		{ P("", SCALAR) }, "{o0} = clamp({i0}, {i1}, {i2});");
// The bounds start at (0, 0, 0) and (1, 1, 1), so an untouched node limits each component to the
// range 0 to 1.
VISUAL_SHADER_ROW(VisualShaderNodeVectorClamp) = Row("VectorClamp", { V(""), V("min"), V("max", 1, 1, 1) },
		P("", VECTOR), { P("", VECTOR) }, "{o0} = clamp({i0}, {i1}, {i2});");
// One scalar edge is compared with each component: edge 0.5 and x (0.2, 0.5, 0.9) give (0, 1, 1),
// since a component equal to the edge counts as reached.
VISUAL_SHADER_ROW(VisualShaderNodeVectorScalarStep) = Row("VectorScalarStep", { S("edge"), V("x") }, P("", VECTOR),
		{ P("", VECTOR) }, "{o0} = step({i0}, {i1});");
// Both edges start at zero.
VISUAL_SHADER_ROW(VisualShaderNodeScalarSmoothStep) = Row("ScalarSmoothStep", { S("edge0"), S("edge1"), S("x") },
		P("", SCALAR), { P("", SCALAR) }, "{o0} = smoothstep({i0}, {i1}, {i2});");
// Each component has its own pair of edges, in contrast to the scalar-edge version that follows.
VISUAL_SHADER_ROW(VisualShaderNodeVectorSmoothStep) = Row("VectorSmoothStep", { V("edge0"), V("edge1"), V("x") },
		P("", VECTOR), { P("", VECTOR) }, "{o0} = smoothstep({i0}, {i1}, {i2});");
VISUAL_SHADER_ROW(VisualShaderNodeVectorScalarSmoothStep) = Row("VectorScalarSmoothStep",
		{ S("edge0"), S("edge1"), V("x") }, P("", VECTOR), { P("", VECTOR) }, "{o0} = smoothstep({i0}, {i1}, {i2});");
VISUAL_SHADER_ROW(VisualShaderNodeScalarInterp) = Row("ScalarMix", { S("a"), S("b", 1.0), S("weight", 0.5) },
		P("weight", SCALAR), { P("mix", SCALAR) }, "{o0} = mix({i0}, {i1}, {i2});");
// The weight is a vector, so each component can be blended by a different amount.
VISUAL_SHADER_ROW(VisualShaderNodeVectorInterp) =
		Row("VectorMix", { V("a"), V("b", 1, 1, 1), V("weight", 0.5, 0.5, 0.5) }, P("weight", VECTOR),
				{ P("mix", VECTOR) }, "{o0} = mix({i0}, {i1}, {i2});");
// Takes one scalar weight for the whole vector, using the shader language's overload of mix with a
// float as last argument.
VISUAL_SHADER_ROW(VisualShaderNodeVectorScalarMix) = Row("VectorScalarMix",
		{ V("a"), V("b", 1, 1, 1), S("weight", 0.5) }, P("weight", VECTOR), { P("mix", VECTOR) },
		"{o0} = mix({i0}, {i1}, {i2});");

// Conditions and selections. The If and switch nodes assign their output in branches.

VISUAL_SHADER_ROW(VisualShaderNodeIf) =
		Row("If",
				{ S("a"), S("b"), S("tolerance", 0.00001), V("a == b"), V("a > b"), V("a < b") }, P("", VECTOR),
				{ P("result", VECTOR) },
				"if(abs({i0} - {i1}) < {i2})\n{\n\t{o0} = {i3};\n}\nelse if({i0} < {i1})\n{\n\t{o0} = {i5};\n}\n"
				"else\n{\n\t{o0} = {i4};\n}")
				.outputs_declared_apart();

namespace {

// Shared by the vector and the scalar switch: it holds no type name, so the ports of the row alone
// decide the type. The output is assigned inside the branches and must be declared before them.
const char *const SWITCH_CODE = "if({i0})\n{\n\t{o0} = {i1};\n}\nelse\n{\n\t{o0} = {i2};\n}";

// Both tests return a bool in the shader, which fits the rows' boolean output and the outside text
// "false".
const Choice is_funcs[] = {
	{ "FUNC_IS_INF", "Inf", "{o0} = isinf({i0});" },
	{ "FUNC_IS_NAN", "NaN", "{o0} = isnan({i0});" },
};

} // namespace

// Ports 1 and 2 follow the order of the branches. With the defaults, a true value gives (1, 1, 1)
// and a false one (0, 0, 0).
VISUAL_SHADER_ROW(VisualShaderNodeSwitch) = Row("VectorSwitch", { B("value", false), V("true", 1, 1, 1), V("false") },
		P("", VECTOR), { P("result", VECTOR) }, SWITCH_CODE)
													.outputs_declared_apart();
// Same code and port order as the vector switch, with scalar results of 1.0 and 0.0 by default.
VISUAL_SHADER_ROW(VisualShaderNodeScalarSwitch) = Row("ScalarSwitch",
		{ B("value", false), S("true", 1.0), S("false") }, P("", SCALAR), { P("result", SCALAR) }, SWITCH_CODE)
														  .outputs_declared_apart();
// The boolean result is the answer of isinf or isnan for the scalar input; the outside text says
// false, as if the test had failed.
VISUAL_SHADER_CHOICE_ROW(VisualShaderNodeIs, function) =
		Row("Is", { S("") }, P("", SCALAR), { P("", BOOLEAN) }).choice("function", is_funcs, "{o0} = false;");

// Compare: the types, functions and conditions by value. The port types of ports 0 and
// 1 are the comparison type's own.

namespace {

// Indexed by the function value, like the vector names below it; the order must be that of the
// FUNC_ constants and of the property's enum hint.
const char *const COMPARE_OPERATORS[] = { "==", "!=", ">", ">=", "<", "<=" };
// The shader language has no componentwise operators for vectors, so these functions compare
// component by component and return a bvec3.
const char *const COMPARE_VECTOR_FUNCTIONS[] = { "equal", "notEqual", "greaterThan", "greaterThanEqual", "lessThan",
	"lessThanEqual" };
// Reduces the three booleans to one; the index is the condition value, with 0 for all and 1 for
// any.
const char *const COMPARE_CONDITIONS[] = { "all", "any" };
// Must equal the length of the two function tables above, since generate_code compares with it
// before indexing them.
constexpr int COMPARE_FUNCTION_COUNT = 6;
constexpr int COMPARE_CONDITION_COUNT = 2;

} // namespace

// Describes the scalar state, the one with a tolerance port. The row supplies the caption, the
// names and the first defaults, while the port count and types are overridden because they depend
// on the comparison type. It has no template, as generate_code builds the text itself.
const VisualShaderTableRow VisualShaderNodeCompare::row =
		Row("Compare", { S("a"), S("b"), S("tolerance", 0.00001) }, P("", SCALAR), { P("result", BOOLEAN) });

// Registers three independent enum properties by hand, since register_choice serves one table. The
// property "type" is written through _restore_comparison_type, while scripts can also call
// set_comparison_type.
void VisualShaderNodeCompare::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_comparison_type", &VisualShaderNodeCompare::set_comparison_type);
	ClassDB::bind_method("get_comparison_type", &VisualShaderNodeCompare::get_comparison_type);
	ClassDB::bind_method("set_function", &VisualShaderNodeCompare::set_function);
	ClassDB::bind_method("get_function", &VisualShaderNodeCompare::get_function);
	ClassDB::bind_method("set_condition", &VisualShaderNodeCompare::set_condition);
	ClassDB::bind_method("get_condition", &VisualShaderNodeCompare::get_condition);
	ClassDB::bind_method("_restore_comparison_type", &VisualShaderNodeCompare::_restore_comparison_type);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, "Scalar,Vector,Boolean,Transform"),
			"_restore_comparison_type", "get_comparison_type");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "function", PROPERTY_HINT_ENUM, "a == b,a != b,a > b,a >= b,a < b,a <= b"),
			"set_function", "get_function");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "condition", PROPERTY_HINT_ENUM, "All,Any"), "set_condition",
			"get_condition");

	// Read in step with the values array below it. The numbering starts again at 0 for each of the
	// three groups: types, functions, conditions.
	const char *const constants[] = { "CTYPE_SCALAR", "CTYPE_VECTOR", "CTYPE_BOOLEAN", "CTYPE_TRANSFORM", "FUNC_EQUAL",
		"FUNC_NOT_EQUAL", "FUNC_GREATER_THAN", "FUNC_GREATER_THAN_EQUAL", "FUNC_LESS_THAN", "FUNC_LESS_THAN_EQUAL",
		"COND_ALL", "COND_ANY" };
	const int values[] = { 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1 };
	for (int i = 0; i < 12; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), constants[i], values[i]);
	}
}

// Switches both operands to a type and gives them fitting defaults. With p_keep_fitting a default
// that already has the right type survives: going to vectors, a Vector3 on port 0 stays while a
// REAL on port 1 is replaced by the zero vector. Without it both are reset. A type outside the
// enum is recorded, but the defaults and the flag stay as they were.
void VisualShaderNodeCompare::_apply_comparison_type(int p_type, bool p_keep_fitting) {
	ctype = p_type;
	Variant zero;
	Variant::Type kind = Variant::NIL;
	switch (p_type) {
		case CTYPE_SCALAR:
			zero = 0.0;
			kind = Variant::REAL;
			break;
		case CTYPE_VECTOR:
			zero = Vector3();
			kind = Variant::VECTOR3;
			break;
		case CTYPE_BOOLEAN:
			zero = false;
			kind = Variant::BOOL;
			break;
		case CTYPE_TRANSFORM:
			zero = Transform();
			kind = Variant::TRANSFORM;
			break;
		default:
			break;
	}
	if (kind != Variant::NIL) {
		if (!p_keep_fitting || get_input_port_default_value(0).get_type() != kind) {
			set_default_a(zero);
		}
		if (!p_keep_fitting || get_input_port_default_value(1).get_type() != kind) {
			set_default_b(zero);
		}
		// The vector comparison is written as a braced block with a local bvec3, so its output
		// must be declared before it. The other types assign in a single statement.
		inline_output_declarations = p_type != CTYPE_VECTOR;
	}
	// Emitted after the defaults and the flag are settled, so listeners see a consistent node.
	emit_changed();
}

void VisualShaderNodeCompare::set_function(int p_function) {
	func = p_function;
	emit_changed();
}

void VisualShaderNodeCompare::set_condition(int p_condition) {
	condition = p_condition;
	emit_changed();
}

int VisualShaderNodeCompare::get_input_port_count() const {
	// The tolerance port exists just for scalar equal and not equal, functions 0 and 1. The
	// unsigned cast turns a negative function into a large number, so -1 does not count as below
	// 2.
	return ctype == CTYPE_SCALAR && uint32_t(func) < 2 ? 3 : 2;
}

VisualShaderNode::PortType VisualShaderNodeCompare::get_input_port_type(int p_port) const {
	// The tolerance is a scalar whatever is being compared, so this test comes before the
	// comparison type.
	if (p_port == 2) {
		return SCALAR;
	}
	// Casts the comparison type straight to a port type, so the two enums have to keep the same
	// numbers from scalar to transform. An unknown type answers as a vector.
	return ctype >= CTYPE_SCALAR && ctype <= CTYPE_TRANSFORM ? PortType(ctype) : VECTOR;
}

Vector<StringName> VisualShaderNodeCompare::get_editable_properties() const {
	Vector<StringName> names;
	names.push_back("type");
	names.push_back("function");
	// The condition reduces a bvec3, so it matters and is offered for vectors alone.
	if (ctype == CTYPE_VECTOR) {
		names.push_back("condition");
	}
	return names;
}

// Writes one boolean assignment whose form depends on the comparison type. The third input is read
// just for scalar equal and not equal, the same cases in which get_input_port_count reports three
// ports, so a shorter array is not overrun.
String VisualShaderNodeCompare::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	const String &a = p_input_vars[0];
	const String &b = p_input_vars[1];
	const String &out = p_output_vars[0];
	// A function or condition outside the tables (from a stored file) still assigns the
	// output, with false.
	const bool known_function = func >= 0 && func < COMPARE_FUNCTION_COUNT;
	// Built up front because several branches share it: an unknown function, an unknown condition,
	// and orderings of booleans or transforms.
	const String unknown = "\t" + out + " = false;\n";
	switch (ctype) {
		case CTYPE_SCALAR:
			// The tolerance tests end without a newline: the generator's own ends them.
			if (func == FUNC_EQUAL) {
				// Floats are called equal when they differ by less than the tolerance. With
				// 0.00001, the values 1.0 and 1.000005 are equal, while a difference of exactly
				// the tolerance is not. Not equal is written as the negation of the same test, so
				// the two exclude each other.
				return "\t" + out + " = (abs(" + a + " - " + b + ") < " + p_input_vars[2] + ");";
			}
			if (func == FUNC_NOT_EQUAL) {
				return "\t" + out + " = !(abs(" + a + " - " + b + ") < " + p_input_vars[2] + ");";
			}
			if (!known_function) {
				return unknown;
			}
			// Equal and not equal were handled above, so this reaches the four orderings, which
			// ignore the tolerance.
			return "\t" + out + " = " + a + COMPARE_OPERATORS[func] + b + ";\n";
		case CTYPE_VECTOR:
			if (!known_function || condition < 0 || condition >= COMPARE_CONDITION_COUNT) {
				return unknown;
			}
			// The braces keep _bv local, so several compare nodes in one function can use the same
			// name. Function 2 with condition 1 gives greaterThan(a, b) followed by any(_bv).
			return "\t{\n\t\tbvec3 _bv = " + String(COMPARE_VECTOR_FUNCTIONS[func]) + "(" + a + ", " + b + ");\n\t\t" +
					out + " = " + COMPARE_CONDITIONS[condition] + "(_bv);\n\t}\n";
		case CTYPE_BOOLEAN:
		case CTYPE_TRANSFORM:
			// Booleans and transforms have no order in the shader language, so just == and != are
			// written and the rest becomes false.
			if (func == FUNC_EQUAL || func == FUNC_NOT_EQUAL) {
				return "\t" + out + " = " + a + " " + COMPARE_OPERATORS[func] + " " + b + ";\n";
			}
			return unknown;
		default:
			return String();
	}
}

// Texture sampling and texture uniforms

namespace {

// The name of a node's private sampler uniform and of its default texture: the prefix,
// the graph and the node id, so that no two nodes of a shader share one.
String node_scoped_name(const char *p_prefix, int p_type, int p_id) {
	// Indexed by the shader graph's type. Prefix "tex", index 1 and id 5 give "tex_frg_5"; a type
	// out of range leaves the middle part empty, giving "tex__5".
	static const char *const graph_codes[VisualShader::TYPE_MAX] = { "vtx", "frg", "lgt" };
	const char *code = p_type >= 0 && p_type < VisualShader::TYPE_MAX ? graph_codes[p_type] : "";
	return String(p_prefix) + "_" + code + "_" + String::from_int64(p_id);
}

// The two assignments of a sampling block from the variable read, at the given depth.
String read_outputs(const String &p_tabs, const String &p_read, const String *p_output_vars) {
	// The read variable must be a vec4 already declared in scope. Output 0 receives its rgb and
	// output 1 its alpha, so the caller's node needs both outputs in that order.
	return p_tabs + p_output_vars[0] + " = " + p_read + ".rgb;\n" + p_tabs + p_output_vars[1] + " = " + p_read +
			".a;\n";
}

// One of four texts, by whether the coordinate and the level of detail are given.
const String &by_inputs(const String *p_input_vars, const String &p_neither, const String &p_lod,
		const String &p_uv, const String &p_both) {
	// An empty text stands for an input without a value. Positions 0 and 1 are fixed; the
	// triplanar node uses them for weights and position instead.
	const bool uv = !p_input_vars[0].empty();
	const bool lod = !p_input_vars[1].empty();
	// Returns a reference to one of the arguments, often a temporary, so the result has to be used
	// within the same full expression as the call. The four texts are all built before one is
	// chosen.
	return uv ? (lod ? p_both : p_uv) : (lod ? p_lod : p_neither);
}

// Shared by the texture and the cube map node. The positions are the stored values and must follow
// TYPE_DATA, TYPE_COLOR and TYPE_NORMALMAP.
const char *const TEXTURE_TYPE_HINTS = "Data,Color,Normalmap";

Vector<StringName> names_of(std::initializer_list<const char *> p_names) {
	Vector<StringName> names;
	for (const char *name : p_names) {
		names.push_back(name);
	}
	return names;
}

} // namespace

// ---- VisualShaderNodeTexture ----

VisualShaderNodeTexture::VisualShaderNodeTexture() = default;
// Defined here, after texture.h, where Texture is a complete type and the held reference can be
// released.
VisualShaderNodeTexture::~VisualShaderNodeTexture() = default;

void VisualShaderNodeTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_source", &VisualShaderNodeTexture::set_source);
	ClassDB::bind_method("get_source", &VisualShaderNodeTexture::get_source);
	ClassDB::bind_method("set_texture", &VisualShaderNodeTexture::set_texture);
	ClassDB::bind_method("get_texture", &VisualShaderNodeTexture::get_texture);
	ClassDB::bind_method("set_texture_type", &VisualShaderNodeTexture::set_texture_type);
	ClassDB::bind_method("get_texture_type", &VisualShaderNodeTexture::get_texture_type);
	// The label order has to match the SOURCE_ constants bound further down, because the enum hint
	// stores the position of the label.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "source", PROPERTY_HINT_ENUM, "Texture,Screen,Texture2D,NormalMap2D,Depth,SamplerPort"),
			"set_source", "get_source");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, TEXTURE_TYPE_HINTS),
			"set_texture_type", "get_texture_type");
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_TEXTURE", SOURCE_TEXTURE);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_SCREEN", SOURCE_SCREEN);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_2D_TEXTURE", SOURCE_2D_TEXTURE);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_2D_NORMAL", SOURCE_2D_NORMAL);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_DEPTH", SOURCE_DEPTH);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_PORT", SOURCE_PORT);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
}

VisualShaderNode::PortType VisualShaderNodeTexture::get_input_port_type(int p_port) const {
	// The coordinate is a vector port of which the code reads .xy. Port 2 takes a sampler and is
	// used when the source is SOURCE_PORT.
	return p_port == 0 ? PORT_TYPE_VECTOR : p_port == 2 ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTexture::get_input_port_name(int p_port) const {
	return p_port == 0 ? "uv" : p_port == 1 ? "lod" : p_port == 2 ? "sampler2D" : "";
}

VisualShaderNode::PortType VisualShaderNodeTexture::get_output_port_type(int p_port) const {
	// Depth is a single number, so output 0 changes from vector to scalar with that source. The
	// code written for depth assigns a float to match.
	return p_port == 0 && source != SOURCE_DEPTH ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTexture::get_output_port_name(int p_port) const {
	return p_port == 0 ? (source == SOURCE_DEPTH ? "depth" : "rgb") : "alpha";
}

String VisualShaderNodeTexture::get_input_port_default_hint(int p_port) const {
	return p_port == 0 ? "UV.xy" : "";
}

Vector<StringName> VisualShaderNodeTexture::get_editable_properties() const {
	// The texture and its type matter just when the node owns a uniform, so other sources hide
	// them.
	return source == SOURCE_TEXTURE ? names_of({ "source", "texture", "texture_type" }) : names_of({ "source" });
}

Vector<VisualShaderNode::DefaultTextureParameter> VisualShaderNodeTexture::get_default_texture_parameters(int p_type,
		int p_id) const {
	Vector<DefaultTextureParameter> list;
	// Uses the same name as generate_global, which is what ties the held texture to the uniform.
	// The entry is listed for every source, even those for which no uniform is declared.
	list.push_back({ node_scoped_name("tex", p_type, p_id), texture });
	return list;
}

String VisualShaderNodeTexture::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	// The other sources read a built-in texture or a connected sampler, so they declare no
	// uniform.
	if (source != SOURCE_TEXTURE) {
		return String();
	}
	const char *hint = texture_type == TYPE_COLOR ? " : hint_albedo" : texture_type == TYPE_NORMALMAP ? " : hint_normal" : "";
	return "uniform sampler2D " + node_scoped_name("tex", p_type, p_id) + hint + ";\n";
}

// Dispatches on the source. The built-in textures exist in certain shader modes and just in the
// fragment function, so those cases test both and otherwise fall to constant outputs. In each
// branch the four texts passed to by_inputs are in the order: neither, level alone, coordinate
// alone, both.
String VisualShaderNodeTexture::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_for_preview;
	const String &uv = p_input_vars[0];
	const String &lod = p_input_vars[1];
	const bool fragment = p_type == VisualShader::TYPE_FRAGMENT;
	// The braced forms read one of the engine's own textures into a local variable.
	auto block = [&](const String &p_read_line) {
		// The braces limit _tex_read to this block, so several sampling nodes can use the name in
		// one function.
		return "\t{\n\t\t" + p_read_line + "\n" + read_outputs("\t\t", "_tex_read", p_output_vars) + "\t}\n";
	};
	switch (source) {
		case SOURCE_TEXTURE: {
			const String name = node_scoped_name("tex", p_type, p_id);
			const String read = "\tvec4 " + name + "_read = ";
			// Written without braces, so the variable name carries the graph and node id to stay
			// distinct. For "tex_frg_5" with a coordinate v and no level, the first line is "vec4
			// tex_frg_5_read = texture(tex_frg_5, v.xy);".
			return read +
					by_inputs(p_input_vars, "texture(" + name + ", UV.xy);\n", "textureLod(" + name + ", UV.xy, " + lod + ");\n",
							"texture(" + name + ", " + uv + ".xy);\n", "textureLod(" + name + ", " + uv + ".xy, " + lod + ");\n") +
					read_outputs("\t", name + "_read", p_output_vars);
		}
		case SOURCE_SCREEN:
			// Without a level input the read names level 0.0 explicitly instead of leaving the
			// choice to the sampler.
			if ((p_mode == Shader::MODE_SPATIAL || p_mode == Shader::MODE_CANVAS_ITEM) && fragment) {
				return block("vec4 _tex_read = " +
						by_inputs(p_input_vars, "textureLod(SCREEN_TEXTURE, UV.xy, 0.0 );",
								"textureLod(SCREEN_TEXTURE, UV.xy, " + lod + ");",
								"textureLod(SCREEN_TEXTURE, " + uv + ".xy, 0.0);",
								"textureLod(SCREEN_TEXTURE, " + uv + ".xy, " + lod + ");"));
			}
			break;
		case SOURCE_2D_TEXTURE:
		case SOURCE_2D_NORMAL:
			if (p_mode == Shader::MODE_CANVAS_ITEM && fragment) {
				const String sampler = source == SOURCE_2D_TEXTURE ? "TEXTURE" : "NORMAL_TEXTURE";
				// The plain texts are spelled out whole because they differ in a space as well as
				// in the sampler name.
				const String plain = source == SOURCE_2D_TEXTURE ? "texture(TEXTURE , UV.xy);" : "texture(NORMAL_TEXTURE, UV.xy);";
				return block("vec4 _tex_read = " +
						by_inputs(p_input_vars, plain, "textureLod(" + sampler + ", UV.xy, " + lod + ");",
								"texture(" + sampler + ", " + uv + ".xy);",
								"textureLod(" + sampler + ", " + uv + ".xy, " + lod + ");"));
			}
			break;
		case SOURCE_DEPTH:
			// Depth is read from the red channel into a float, and the alpha output is a constant
			// 1.0.
			if (p_mode == Shader::MODE_SPATIAL && fragment) {
				return "\t{\n\t\tfloat _depth = " +
						by_inputs(p_input_vars, "texture(DEPTH_TEXTURE, UV.xy).r;", "textureLod(DEPTH_TEXTURE, UV.xy, " + lod + ").r;",
								"texture(DEPTH_TEXTURE, " + uv + ".xy).r;",
								"textureLod(DEPTH_TEXTURE, " + uv + ".xy, " + lod + ").r;") +
						"\n\t\t" + p_output_vars[0] + " = _depth;\n\t\t" + p_output_vars[1] + " = 1.0;\n\t}\n";
			}
			// Has its own fallback because output 0 is a scalar for this source; the vec3(0.0) at
			// the end of the function would not fit it.
			return "\t" + p_output_vars[0] + " = 0.0;\n\t" + p_output_vars[1] + " = 1.0;\n";
		case SOURCE_PORT: {
			// The text of port 2 is the name of the connected sampler. It becomes part of the
			// local variable's name, and an empty one leaves plain "_tex_read" on both lines.
			const String &sampler = p_input_vars[2];
			// Without a sampler the outputs read zeros through the same variable name.
			const String line = sampler.empty()
					? String("vec4 _tex_read = vec4(0.0);")
					: "vec4 " + sampler + "_tex_read = " +
							by_inputs(p_input_vars, "texture(" + sampler + ", UV.xy);",
									"textureLod(" + sampler + ", UV.xy, " + lod + ");",
									"texture(" + sampler + ", " + uv + ".xy);",
									"textureLod(" + sampler + ", " + uv + ".xy, " + lod + ");");
			return "\t{\n\t\t" + line + "\n" + read_outputs("\t\t", sampler + "_tex_read", p_output_vars) + "\t}\n";
		}
		default:
			break;
	}
	// Reached for an unknown source, and for the screen and 2D sources in a mode or function
	// without their texture. Black with full alpha keeps both outputs assigned.
	return "\t" + p_output_vars[0] + " = vec3(0.0);\n\t" + p_output_vars[1] + " = 1.0;\n";
}

void VisualShaderNodeTexture::set_source(int p_source) {
	source = p_source;
	if (p_source >= SOURCE_TEXTURE && p_source <= SOURCE_PORT) {
		// Only the plain read assigns each output once, outside braces, where it can be
		// declared.
		inline_output_declarations = p_source == SOURCE_TEXTURE;
	}
	// The second signal follows because the editable properties and, for depth, the output port's
	// type and name change with the source.
	emit_changed();
	emit_signal("editor_refresh_request");
}

void VisualShaderNodeTexture::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	emit_changed();
}

Ref<Texture> VisualShaderNodeTexture::get_texture() const {
	return texture;
}

void VisualShaderNodeTexture::set_texture_type(int p_type) {
	texture_type = p_type;
	emit_changed();
}

// ---- VisualShaderNodeCubeMap ----

VisualShaderNodeCubeMap::VisualShaderNodeCubeMap() {
	// The sampling text is a braced block for both sources, so unlike in the texture node the flag
	// is set once and set_source leaves it alone.
	inline_output_declarations = false;
}

VisualShaderNodeCubeMap::~VisualShaderNodeCubeMap() = default;

void VisualShaderNodeCubeMap::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_source", &VisualShaderNodeCubeMap::set_source);
	ClassDB::bind_method("get_source", &VisualShaderNodeCubeMap::get_source);
	ClassDB::bind_method("set_cube_map", &VisualShaderNodeCubeMap::set_cube_map);
	ClassDB::bind_method("get_cube_map", &VisualShaderNodeCubeMap::get_cube_map);
	ClassDB::bind_method("set_texture_type", &VisualShaderNodeCubeMap::set_texture_type);
	ClassDB::bind_method("get_texture_type", &VisualShaderNodeCubeMap::get_texture_type);
	// The sampler port is value 1 here but the last of six in the texture node, so source numbers
	// do not carry over between the two classes.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "source", PROPERTY_HINT_ENUM, "Texture,SamplerPort"),
			"set_source", "get_source");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "cube_map", PROPERTY_HINT_RESOURCE_TYPE, "CubeMap"),
			"set_cube_map", "get_cube_map");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, TEXTURE_TYPE_HINTS),
			"set_texture_type", "get_texture_type");
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_TEXTURE", SOURCE_TEXTURE);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_PORT", SOURCE_PORT);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
}

VisualShaderNode::PortType VisualShaderNodeCubeMap::get_input_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : p_port == 2 ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR;
}

String VisualShaderNodeCubeMap::get_input_port_name(int p_port) const {
	return p_port == 0 ? "uv" : p_port == 1 ? "lod" : p_port == 2 ? "samplerCube" : "";
}

VisualShaderNode::PortType VisualShaderNodeCubeMap::get_output_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeCubeMap::get_output_port_name(int p_port) const {
	return p_port == 0 ? "rgb" : "alpha";
}

String VisualShaderNodeCubeMap::get_input_port_default_hint(int p_port) const {
	// Names the coordinate that generate_code substitutes for an open port: the mesh UV extended
	// by 0.0 to the three components a cube lookup needs.
	return p_port == 0 ? "vec3(UV, 0.0)" : "";
}

Vector<StringName> VisualShaderNodeCubeMap::get_editable_properties() const {
	return source == SOURCE_TEXTURE ? names_of({ "source", "cube_map", "texture_type" }) : names_of({ "source" });
}

Vector<VisualShaderNode::DefaultTextureParameter> VisualShaderNodeCubeMap::get_default_texture_parameters(int p_type,
		int p_id) const {
	// The held cube map is the default of the node's uniform, as a texture is of a
	// texture node's: a material that sets nothing samples it.
	Vector<DefaultTextureParameter> list;
	list.push_back({ node_scoped_name("cube", p_type, p_id), cube_map });
	return list;
}

String VisualShaderNodeCubeMap::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	// With a sampler port the uniform belongs to the connected node, and a second declaration here
	// would go unused.
	if (source != SOURCE_TEXTURE) {
		return String();
	}
	const char *hint = texture_type == TYPE_COLOR ? " : hint_albedo" : texture_type == TYPE_NORMALMAP ? " : hint_normal" : "";
	return "uniform samplerCube " + node_scoped_name("cube", p_type, p_id) + hint + ";\n";
}

String VisualShaderNodeCubeMap::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_for_preview;
	String sampler;
	// The two sources differ just in where the sampler's name comes from; the reading text after
	// this is common to them. A source outside the enum writes nothing.
	if (source == SOURCE_TEXTURE) {
		sampler = node_scoped_name("cube", p_type, p_id);
	} else if (source == SOURCE_PORT) {
		sampler = p_input_vars[2];
	} else {
		return String();
	}
	const String &uv = p_input_vars[0];
	const String &lod = p_input_vars[1];
	// Without a connected sampler the block still declares its variable, filled with zeros, so the
	// two output assignments remain valid. The coordinate is passed whole, without .xy, since a
	// cube map is looked up by a direction.
	const String line = sampler.empty()
			? String("vec4 _read = vec4(0.0);")
			: "vec4 " + sampler + "_read = " +
					by_inputs(p_input_vars, "texture(" + sampler + " , vec3(UV, 0.0));",
							"textureLod(" + sampler + " , vec3(UV, 0.0) , " + lod + " );",
							"texture(" + sampler + ", " + uv + ");", "textureLod(" + sampler + ", " + uv + ", " + lod + ");");
	return "\t{\n\t\t" + line + "\n" + read_outputs("\t\t", sampler + "_read", p_output_vars) + "\t}\n";
}

void VisualShaderNodeCubeMap::set_source(int p_source) {
	source = p_source;
	emit_changed();
	// Asks for a refresh because the list of editable properties depends on the source.
	emit_signal("editor_refresh_request");
}

void VisualShaderNodeCubeMap::set_cube_map(const Ref<CubeMap> &p_cube_map) {
	cube_map = p_cube_map;
	emit_changed();
}

Ref<CubeMap> VisualShaderNodeCubeMap::get_cube_map() const {
	return cube_map;
}

void VisualShaderNodeCubeMap::set_texture_type(int p_type) {
	texture_type = p_type;
	emit_changed();
}

// ---- VisualShaderNodeTextureUniform ----

VisualShaderNodeTextureUniform::VisualShaderNodeTextureUniform() {
	// generate_code writes the read inside braces, so the outputs have to be declared ahead of the
	// block.
	inline_output_declarations = false;
}

void VisualShaderNodeTextureUniform::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture_type", &VisualShaderNodeTextureUniform::set_texture_type);
	ClassDB::bind_method("get_texture_type", &VisualShaderNodeTextureUniform::get_texture_type);
	ClassDB::bind_method("set_color_default", &VisualShaderNodeTextureUniform::set_color_default);
	ClassDB::bind_method("get_color_default", &VisualShaderNodeTextureUniform::get_color_default);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, "Data,Color,Normalmap,Aniso"),
			"set_texture_type", "get_texture_type");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "color_default", PROPERTY_HINT_ENUM, "White Default,Black Default"),
			"set_color_default", "get_color_default");
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_ANISO", TYPE_ANISO);
	ClassDB::bind_integer_constant(cls, StringName(), "COLOR_DEFAULT_WHITE", COLOR_DEFAULT_WHITE);
	ClassDB::bind_integer_constant(cls, StringName(), "COLOR_DEFAULT_BLACK", COLOR_DEFAULT_BLACK);
}

// Completes the given start of a declaration with the uniform's name and a hint. The caller
// supplies the sampler type, so the cube map uniform can share the hint logic; p_words must end in
// a space.
String VisualShaderNodeTextureUniform::declaration(const char *p_words) const {
	if (get_uniform_name().empty()) {
		return String(); // "uniform sampler2D ;" would end the shader's compilation
	}
	// The black default has a hint for colour and for data. Normal map and aniso textures ignore
	// the setting.
	const bool black = color_default == COLOR_DEFAULT_BLACK;
	const char *ending;
	switch (texture_type) {
		case TYPE_COLOR:
			ending = black ? " : hint_black_albedo;\n" : " : hint_albedo;\n";
			break;
		case TYPE_NORMALMAP:
			ending = " : hint_normal;\n";
			break;
		case TYPE_ANISO:
			ending = " : hint_aniso;\n";
			break;
		default:
			// A type of no hint is declared as data: an unclosed declaration would break
			// the line that follows it.
			ending = black && texture_type == TYPE_DATA ? " : hint_black;\n" : ";\n";
	}
	return p_words + get_uniform_name() + ending;
}

VisualShaderNode::PortType VisualShaderNodeTextureUniform::get_input_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniform::get_input_port_name(int p_port) const {
	return p_port == 0 ? "uv" : "lod";
}

VisualShaderNode::PortType VisualShaderNodeTextureUniform::get_output_port_type(int p_port) const {
	// Output 2 hands the sampler itself to another node's sampler port, while outputs 0 and 1
	// carry a sampled colour.
	return p_port == 0 ? PORT_TYPE_VECTOR : p_port == 2 ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniform::get_output_port_name(int p_port) const {
	return p_port == 0 ? "rgb" : p_port == 1 ? "alpha" : p_port == 2 ? "sampler2D" : "";
}

String VisualShaderNodeTextureUniform::get_input_port_default_hint(int p_port) const {
	return p_port == 0 ? "UV.xy" : "";
}

bool VisualShaderNodeTextureUniform::is_code_generated() const {
	// Only a sampled output needs the read; the sampler output passes the name alone.
	return is_output_port_connected(0) || is_output_port_connected(1);
}

Vector<StringName> VisualShaderNodeTextureUniform::get_editable_properties() const {
	return names_of({ "texture_type", "color_default" });
}

// Reports the uniform as a sampler, using the numbering that VisualShaderNodeUniformRef defines.
int VisualShaderNodeTextureUniform::get_uniform_kind() const {
	return VisualShaderNodeUniformRef::UNIFORM_KIND_SAMPLER;
}

String VisualShaderNodeTextureUniform::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	return declaration("uniform sampler2D ");
}

String VisualShaderNodeTextureUniform::generate_code(Shader::Mode p_mode, int p_type, int p_id,
		const String *p_input_vars, const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	const String name = get_uniform_name();
	// Without a name declaration wrote no uniform, so there is nothing to sample and the outputs
	// are left to zero_outputs.
	if (name.empty()) {
		return zero_outputs(this, p_output_vars);
	}
	const String &uv = p_input_vars[0];
	const String &lod = p_input_vars[1];
	// The name n_tex_read is fixed; the surrounding braces let several uniform nodes use it in one
	// function.
	return "\t{\n\t\tvec4 n_tex_read = " +
			by_inputs(p_input_vars, "texture(" + name + ", UV.xy);", "textureLod(" + name + ", UV.xy, " + lod + ");",
					"texture(" + name + ", " + uv + ".xy);", "textureLod(" + name + ", " + uv + ".xy, " + lod + ");") +
			"\n" + read_outputs("\t\t", "n_tex_read", p_output_vars) + "\t}\n";
}

void VisualShaderNodeTextureUniform::set_texture_type(int p_type) {
	texture_type = p_type;
	emit_changed();
}

void VisualShaderNodeTextureUniform::set_color_default(int p_default) {
	color_default = p_default;
	emit_changed();
}

// ---- VisualShaderNodeTextureUniformTriplanar ----

VisualShaderNode::PortType VisualShaderNodeTextureUniformTriplanar::get_input_port_type(int p_port) const {
	// Both inputs are vectors in place of the coordinate and level of the plain uniform, though
	// the code still finds them at positions 0 and 1.
	return p_port == 0 || p_port == 1 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniformTriplanar::get_input_port_name(int p_port) const {
	return p_port == 0 ? "weights" : p_port == 1 ? "pos" : "";
}

String VisualShaderNodeTextureUniformTriplanar::get_input_port_default_hint(int p_port) const {
	return p_port == 0 || p_port == 1 ? "default" : "";
}

String VisualShaderNodeTextureUniformTriplanar::generate_global_per_node(Shader::Mode p_mode, int p_type,
		int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	// Shared declarations for triplanar sampling. Their names carry neither the uniform's name nor
	// a node id, so two copies in one shader would be redefinitions, and the nodes in a shader
	// share one scale, offset and sharpness. The function adds three planar reads, each weighted
	// by the axis perpendicular to its plane: xy by z, xz by y and zy by x. With weights (0, 1, 0)
	// just the xz read counts.
	return "// TRIPLANAR FUNCTION GLOBAL CODE\n"
		   "\tvec4 triplanar_texture(sampler2D p_sampler, vec3 p_weights, vec3 p_triplanar_pos) {\n"
		   "\t\tvec4 samp = vec4(0.0);\n"
		   "\t\tsamp += texture(p_sampler, p_triplanar_pos.xy) * p_weights.z;\n"
		   "\t\tsamp += texture(p_sampler, p_triplanar_pos.xz) * p_weights.y;\n"
		   "\t\tsamp += texture(p_sampler, p_triplanar_pos.zy * vec2(-1.0, 1.0)) * p_weights.x;\n"
		   "\t\treturn samp;\n"
		   "\t}\n"
		   "\n"
		   "\tuniform vec3 triplanar_scale = vec3(1.0, 1.0, 1.0);\n"
		   "\tuniform vec3 triplanar_offset;\n"
		   "\tuniform float triplanar_sharpness = 0.5;\n"
		   "\n"
		   "\tvarying vec3 triplanar_power_normal;\n"
		   "\tvarying vec3 triplanar_pos;\n";
}

String VisualShaderNodeTextureUniformTriplanar::generate_global_per_func(Shader::Mode p_mode, int p_type,
		int p_id) const {
	(void)p_mode;
	(void)p_id;
	// The varyings are computed from NORMAL and VERTEX in the vertex function and then arrive
	// interpolated elsewhere, so the other functions get no text.
	if (p_type != VisualShader::TYPE_VERTEX) {
		return String();
	}
	// Dividing by the dot product with vec3(1.0) makes the weights sum to 1; the powers (1, 1, 2)
	// become (0.25, 0.25, 0.5). The y flip comes after scale and offset and so turns the offset
	// too: y 1.0 with scale 1.0 and offset 0.25 ends as -1.25.
	return "\t// TRIPLANAR FUNCTION VERTEX CODE\n"
		   "\t\ttriplanar_power_normal = pow(abs(NORMAL), vec3(triplanar_sharpness));\n"
		   "\t\ttriplanar_power_normal /= dot(triplanar_power_normal, vec3(1.0));\n"
		   "\t\ttriplanar_pos = VERTEX * triplanar_scale + triplanar_offset;\n"
		   "\t\ttriplanar_pos *= vec3(1.0, -1.0, 1.0);\n";
}

String VisualShaderNodeTextureUniformTriplanar::generate_code(Shader::Mode p_mode, int p_type, int p_id,
		const String *p_input_vars, const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	if (get_uniform_name().empty()) {
		return zero_outputs(this, p_output_vars);
	}
	// The opening of the call is common to the four cases; by_inputs supplies the remaining
	// arguments and the closing parenthesis.
	const String call = "triplanar_texture( " + get_uniform_name() + ", ";
	const String &weights = p_input_vars[0];
	const String &pos = p_input_vars[1];
	// Position 0 is the weights and position 1 the point, so by_inputs' second text is the one for
	// a point alone. Whatever is left open is filled by the varyings of the vertex code, which
	// must therefore be present in the shader.
	return "\t{\n\t\tvec4 n_tex_read = " + call +
			by_inputs(p_input_vars, "triplanar_power_normal, triplanar_pos );", "triplanar_power_normal," + pos + " );",
					weights + ", triplanar_pos );", weights + ", " + pos + " );") +
			"\n" + read_outputs("\t\t", "n_tex_read", p_output_vars) + "\t}\n";
}

// ---- VisualShaderNodeCubeMapUniform ----

VisualShaderNode::PortType VisualShaderNodeCubeMapUniform::get_input_port_type(int p_port) const {
	(void)p_port;
	return PORT_TYPE_SCALAR;
}

String VisualShaderNodeCubeMapUniform::get_input_port_name(int p_port) const {
	(void)p_port;
	return String();
}

VisualShaderNode::PortType VisualShaderNodeCubeMapUniform::get_output_port_type(int p_port) const {
	(void)p_port;
	// The node offers its sampler and no sampled colour; a cube map node with its source set to
	// the sampler port does the reading.
	return PORT_TYPE_SAMPLER;
}

String VisualShaderNodeCubeMapUniform::get_output_port_name(int p_port) const {
	(void)p_port;
	return "samplerCube";
}

String VisualShaderNodeCubeMapUniform::get_input_port_default_hint(int p_port) const {
	(void)p_port;
	return String();
}

String VisualShaderNodeCubeMapUniform::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	// Reuses the name check and hints of the texture uniform with a different sampler type. An
	// empty name gives no declaration.
	return declaration("uniform samplerCube ");
}

String VisualShaderNodeCubeMapUniform::generate_code(Shader::Mode p_mode, int p_type, int p_id,
		const String *p_input_vars, const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_input_vars;
	(void)p_output_vars;
	(void)p_for_preview;
	// Nothing has to run in the shader function, because the output is the uniform itself and
	// involves no read.
	return String();
}
