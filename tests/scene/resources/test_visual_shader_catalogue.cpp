/*
 * Checks the nodes of the visual shader catalogue against hand-written tables and whole pieces of
 * expected shader text. A table row is turned into a live node by its registered class name, asked
 * for its ports, defaults and properties, and then made to generate code with sample texts such as
 * I0 and O0. Expected code is kept as templates that are expanded into the same sample texts, so
 * both sides meet as plain strings. Comparisons are exact to the character, so tabs, spaces and
 * odd number formats in the expected strings matter. Later tests put nodes into a shader, connect
 * them and compare what the generator writes, also after saving and loading. Tests share no nodes,
 * but inside one test a node is often reused, and the order of its setter calls then counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/math/transform.h"
#include "scene/resources/visual_shader_nodes.h"
#include "tests/scene/resources/visual_shader_test_support.h"
#include "tests/test_utils.h"

using visual_shader_test::text;

namespace {

// The port types are held as plain ints so that they fit the int fields of the tables and print as
// numbers when a check fails. Node results are cast to int before they are compared with them.
constexpr int S = VisualShaderNode::PORT_TYPE_SCALAR;
constexpr int V = VisualShaderNode::PORT_TYPE_VECTOR;
constexpr int B = VisualShaderNode::PORT_TYPE_BOOLEAN;
constexpr int T = VisualShaderNode::PORT_TYPE_TRANSFORM;

struct ExpectedPort {
	std::string name;
	int type;
	Variant value; // nil: no default stored
};

// One table row, filled by position, so the order of the fields is part of every row in
// catalogue(). A new field belongs at the end with a default value, as initial has, or the
// existing rows shift.
struct ExpectedClass {
	std::string name;
	std::string parent;
	std::string caption;
	std::vector<ExpectedPort> inputs;
	std::vector<ExpectedPort> outputs;
	// Expected answer of get_inline_output_declarations() on a fresh node. It is false for nodes
	// that assign their output inside a nested block, where the variable has to be declared before
	// the block.
	bool inline_declarations;
	std::string choice; // the choice property, or empty
	std::string labels;
	std::vector<std::string> constants;
	// The index is the choice value: codes[2] is what the node writes with its property set to 2,
	// and constants[2] names the constant whose value is 2. Both lists must have the same length
	// when there is a choice.
	std::vector<std::string> codes; // per choice value, or the one code
	// Value of the choice property on a fresh node. The ScalarFunc row sets it to 13, which is
	// SIGN when counted from SIN as 0; the others leave it at 0.
	int initial = 0;
};

// Taking a double makes real(0) a REAL Variant. Variant(0) would be an INT and fail the type
// comparison against a scalar port's default.
Variant real(double p_value) {
	return Variant(p_value);
}
Variant vec(double p_x, double p_y, double p_z) {
	return Variant(Vector3(real_t(p_x), real_t(p_y), real_t(p_z)));
}
// Each element becomes a Variant of its own literal type, so { 0, 0.0, 1, 0.0 } gives int, real,
// int, real. That is the flat port, value, port, value layout in which default input values are
// compared.
Array array_of(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

// Element by element, types included.
bool same(const Array &p_a, const Array &p_b) {
	if (p_a.size() != p_b.size()) {
		return false;
	}
	for (int i = 0; i < p_a.size(); i++) {
		// The types are compared as well because Variant equality accepts an int and a real of the
		// same number; without this check, 0 would pass for 0.0.
		if (p_a[i].get_type() != p_b[i].get_type() || !(p_a[i] == p_b[i])) {
			return false;
		}
	}
	return true;
}

Variant identity() {
	return Variant(Transform());
}

// Templates in the notation of the node catalogue, expanded with I0, I1, ... for the input
// texts and O0, O1, ... for the output texts: each line gets one tab and a newline.
std::string expand(const std::string &p_template, const std::vector<std::string> &p_values = {}) {
	// The first tab is written here and later ones after each newline, so "a\nb" becomes
	// "\ta\n\tb\n". A template must not end in a newline itself, or a line holding a lone tab
	// would follow.
	std::string out = "\t";
	for (size_t i = 0; i < p_template.size(); i++) {
		const char c = p_template[i];
		// A brace counts as a placeholder only when one of the letters i, o or k and then a digit
		// follow. The braces of shader blocks, which are followed by a newline, are therefore
		// copied as they are. The length test keeps both look-ahead reads inside the string.
		if (c == '{' && i + 2 < p_template.size() && std::string("iok").find(p_template[i + 1]) != std::string::npos &&
				isdigit((unsigned char)p_template[i + 2])) {
			// The index may have several digits, hence the search for the closing brace instead of
			// a fixed width. A placeholder must be closed: without a brace the position would be
			// npos.
			const size_t close = p_template.find('}', i);
			const int index = std::stoi(p_template.substr(i + 2, close - i - 2));
			const char kind = p_template[i + 1];
			out += kind == 'i' ? "I" + std::to_string(index)
					: kind == 'o' ? "O" + std::to_string(index)
								  : p_values.at(index);
			// Moves to the closing brace, and the loop's own increment then steps past it. For
			// "{i0};" the next character read is the semicolon.
			i = close;
		} else if (c == '\n') {
			// Continuation lines get one tab on top of their own indentation, so a line that
			// starts with one tab in the template ends up with two.
			out += "\n\t";
		} else {
			out += c;
		}
	}
	return out + "\n";
}

// Builds one template per function. A plain name becomes a call, "sin" giving "{o0} = sin({i0});",
// while an entry that starts with '=' is taken word for word without that sign, as needed for
// formulas such as "={o0} = -({i0});". The order is kept, since the position is the choice value.
std::vector<std::string> calls(const std::vector<std::string> &p_functions, const std::string &p_prefix = "") {
	std::vector<std::string> out;
	for (const std::string &f : p_functions) {
		out.push_back(f[0] == '=' ? f.substr(1) : "{o0} = " + p_prefix + f + "({i0});");
	}
	return out;
}

// The block is compared as text, so its spacing must not be tidied. The small e keeps both
// divisions finite for greys and black, where d or q.x is 0. Red (1, 0, 0) gives p = (0, 0, 0,
// -1/3), q = (1, 0, 0, 0) and d = 1, so the result is about (0, 1, 1): hue 0, full saturation and
// value.
const std::string RGB2HSV = "{\n"
							"\tvec3 c = {i0};\n"
							"\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
							"\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
							"\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
							"\tfloat d = q.x - min(q.w, q.y);\n"
							"\tfloat e = 1.0e-10;\n"
							"\t{o0} = vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n"
							"}";
// Inverse of the block above. For (0, 1, 1) the fract term times 6 is (0, 4, 2), p becomes (3, 1,
// 1), the clamp leaves (1, 0, 0), and the result is red again.
const std::string HSV2RGB = "{\n"
							"\tvec3 c = {i0};\n"
							"\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
							"\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n"
							"\t{o0} = c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n"
							"}";
// The grey is the largest channel, not a weighted brightness: (0.2, 0.5, 0.1) gives 0.5 in all
// three channels. max3 adds nothing to max2 but is part of the expected text.
const std::string GRAYSCALE = "{\n"
							  "\tvec3 c = {i0};\n"
							  "\tfloat max1 = max(c.r, c.g);\n"
							  "\tfloat max2 = max(max1, c.b);\n"
							  "\tfloat max3 = max(max1, max2);\n"
							  "\t{o0} = vec3(max3, max3, max3);\n"
							  "}";
// The uneven spacing, as in "c.g *.769", is part of the compared text. The sums are not clamped:
// white gives a red of .393 + .769 + .189 = 1.351 and a blue of .937.
const std::string SEPIA = "{\n"
						  "\tvec3 c = {i0};\n"
						  "\tfloat r = (c.r * .393) + (c.g *.769) + (c.b * .189);\n"
						  "\tfloat g = (c.r * .349) + (c.g *.686) + (c.b * .168);\n"
						  "\tfloat b = (c.r * .272) + (c.g *.534) + (c.b * .131);\n"
						  "\t{o0} = vec3(r, g, b);\n"
						  "}";

// Turns table suffixes into constant names. The position in the list is the value the constant is
// expected to have, so suffixes must stay in the order of the codes and labels.
std::vector<std::string> op_names(const std::vector<std::string> &p_suffixes) {
	std::vector<std::string> out;
	for (const std::string &s : p_suffixes) {
		out.push_back("OP_" + s);
	}
	return out;
}
std::vector<std::string> func_names(const std::vector<std::string> &p_suffixes) {
	std::vector<std::string> out;
	for (const std::string &s : p_suffixes) {
		out.push_back("FUNC_" + s);
	}
	return out;
}

// The catalogue's table-driven classes as the node reference gives them (constants,
// Compare, ColorOp's blend blocks and Fresnel are checked apart).
std::vector<ExpectedClass> catalogue() {
	const std::string N = "VisualShaderNode";
	// These eight operators open both the scalar and the vector table with the same values 0 to 7.
	// The code is the same text for both types, since these GLSL operators and functions are
	// overloaded.
	const std::vector<std::string> arithmetic = { "{o0} = {i0} + {i1};", "{o0} = {i0} - {i1};", "{o0} = {i0} * {i1};",
		"{o0} = {i0} / {i1};", "{o0} = mod({i0}, {i1});", "{o0} = pow({i0}, {i1});", "{o0} = max({i0}, {i1});",
		"{o0} = min({i0}, {i1});" };
	// From value 8 on the two tables part. Scalars continue with atan 8 and step 9; vectors have
	// cross 8, atan 9, reflect 10 and step 11, so a value cannot be carried over from one node to
	// the other.
	std::vector<std::string> scalar_ops = arithmetic;
	scalar_ops.push_back("{o0} = atan({i0}, {i1});");
	scalar_ops.push_back("{o0} = step({i0}, {i1});");
	std::vector<std::string> vector_ops = arithmetic;
	for (const char *f : { "cross", "atan", "reflect", "step" }) {
		vector_ops.push_back(std::string("{o0} = ") + f + "({i0}, {i1});");
	}
	// Thirty-two entries, values 0 to 31, in step with the labels and FUNC_ names of the
	// ScalarFunc row. Inserting one in the middle moves all later values and would also upset the
	// initial value 13.
	const std::vector<std::string> scalar_funcs = calls({ "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh",
			"tanh", "log", "exp", "sqrt", "abs", "sign", "floor", "round", "ceil", "fract",
			"={o0} = min(max({i0}, 0.0), 1.0);", "={o0} = -({i0});", "acosh", "asinh", "atanh", "degrees", "exp2",
			"inversesqrt", "log2", "radians", "={o0} = 1.0 / ({i0});", "roundEven", "trunc", "={o0} = 1.0 - {i0};" });
	// RGB2HSV and HSV2RGB sit at 4 and 5, the two values for which the declaration test expects a
	// separate declaration. Saturate is written as max(min()) here but as min(max()) for scalars;
	// the result is the same, but the text is not.
	const std::vector<std::string> vector_funcs = calls({ "normalize", "={o0} = max(min({i0}, vec3(1.0)), vec3(0.0));",
			"={o0} = -({i0});", "={o0} = 1.0 / ({i0});", "=" + RGB2HSV, "=" + HSV2RGB, "abs", "acos", "acosh", "asin",
			"asinh", "atan", "atanh", "ceil", "cos", "cosh", "degrees", "exp", "exp2", "floor", "fract", "inversesqrt",
			"log", "log2", "radians", "round", "roundEven", "sign", "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
			"={o0} = vec3(1.0, 1.0, 1.0) - {i0};" });
	// The label Sum stands for fwidth, which adds the absolute derivatives in x and y. One list
	// serves the scalar and the vector node.
	const std::vector<std::string> derivative = calls({ "fwidth", "dFdx", "dFdy" });
	const std::vector<std::string> derivative_names = func_names({ "SUM", "X", "Y" });
	const std::vector<std::string> arithmetic_names = { "ADD", "SUB", "MUL", "DIV", "MOD", "POW", "MAX", "MIN" };
	std::vector<std::string> scalar_op_names = arithmetic_names, vector_op_names = arithmetic_names;
	scalar_op_names.insert(scalar_op_names.end(), { "ATAN2", "STEP" });
	vector_op_names.insert(vector_op_names.end(), { "CROSS", "ATAN2", "REFLECT", "STEP" });
	// The branches do not follow the port order: the second test is a < b and reads port 5, and
	// the last branch is a > b and reads port 4. With a = 1, b = 2 and a tolerance of 0.00001, the
	// first test fails because 1 is not below the tolerance, 1 < 2 holds, and {i5} is taken.
	const std::string if_code = "if(abs({i0} - {i1}) < {i2})\n{\n\t{o0} = {i3};\n}\nelse if({i0} < {i1})\n{\n\t{o0} = "
								"{i5};\n}\nelse\n{\n\t{o0} = {i4};\n}";
	// Serves both the vector and the scalar switch. The text names no type, since the output is
	// declared outside this code, which is why both rows expect no inline declaration.
	const std::string switch_code = "if({i0})\n{\n\t{o0} = {i1};\n}\nelse\n{\n\t{o0} = {i2};\n}";

	// Each row gives the name, parent, caption, inputs, outputs and inline flag, then the choice
	// property with its labels, constants and codes. Rows without a choice leave the two strings
	// and the constants empty and carry exactly one code. Captions need not match the class name:
	// TransformVecMult is shown as TransformVectorMult and Switch as VectorSwitch.
	return {
		{ N + "ScalarOp", N, "ScalarOp", { { "a", S, real(0) }, { "b", S, real(0) } }, { { "op", S, {} } }, true,
				"operator", "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Atan2,Step", op_names(scalar_op_names),
				scalar_ops },
		{ N + "VectorOp", N, "VectorOp", { { "a", V, vec(0, 0, 0) }, { "b", V, vec(0, 0, 0) } }, { { "op", V, {} } },
				true, "operator", "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Cross,Atan2,Reflect,Step",
				op_names(vector_op_names), vector_ops },
		{ N + "TransformMult", N, "TransformMult", { { "a", T, identity() }, { "b", T, identity() } },
				{ { "mult", T, {} } }, true, "operator", "A x B,B x A,A x B(per component),B x A(per component)",
				{ "OP_AxB", "OP_BxA", "OP_AxB_COMP", "OP_BxA_COMP" },
				{ "{o0} = {i0} * {i1};", "{o0} = {i1} * {i0};", "{o0} = matrixCompMult({i0}, {i1});",
						"{o0} = matrixCompMult({i1}, {i0});" } },
		{ N + "TransformVecMult", N, "TransformVectorMult", { { "a", T, identity() }, { "b", V, vec(0, 0, 0) } },
				{ { "", V, {} } }, true, "operator", "A x B,B x A,A x B (3x3),B x A (3x3)",
				{ "OP_AxB", "OP_BxA", "OP_3x3_AxB", "OP_3x3_BxA" },
				{ "{o0} = ({i0} * vec4({i1}, 1.0)).xyz;", "{o0} = (vec4({i1}, 1.0) * {i0}).xyz;",
						"{o0} = ({i0} * vec4({i1}, 0.0)).xyz;", "{o0} = (vec4({i1}, 0.0) * {i0}).xyz;" } },
		{ N + "ScalarFunc", N, "ScalarFunc", { { "", S, real(0) } }, { { "", S, {} } }, true, "function",
				"Sin,Cos,Tan,ASin,ACos,ATan,SinH,CosH,TanH,Log,Exp,Sqrt,Abs,Sign,Floor,Round,Ceil,Frac,Saturate,Negate,"
				"ACosH,ASinH,ATanH,Degrees,Exp2,InverseSqrt,Log2,Radians,Reciprocal,RoundEven,Trunc,OneMinus",
				func_names({ "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "SINH", "COSH", "TANH", "LOG", "EXP", "SQRT",
						"ABS", "SIGN", "FLOOR", "ROUND", "CEIL", "FRAC", "SATURATE", "NEGATE", "ACOSH", "ASINH", "ATANH",
						"DEGREES", "EXP2", "INVERSE_SQRT", "LOG2", "RADIANS", "RECIPROCAL", "ROUNDEVEN", "TRUNC",
						"ONEMINUS" }),
				scalar_funcs, 13 },
		{ N + "VectorFunc", N, "VectorFunc", { { "", V, vec(0, 0, 0) } }, { { "", V, {} } }, true, "function",
				"Normalize,Saturate,Negate,Reciprocal,RGB2HSV,HSV2RGB,Abs,ACos,ACosH,ASin,ASinH,ATan,ATanH,Ceil,Cos,"
				"CosH,Degrees,Exp,Exp2,Floor,Frac,InverseSqrt,Log,Log2,Radians,Round,RoundEven,Sign,Sin,SinH,Sqrt,Tan,"
				"TanH,Trunc,OneMinus",
				func_names({ "NORMALIZE", "SATURATE", "NEGATE", "RECIPROCAL", "RGB2HSV", "HSV2RGB", "ABS", "ACOS",
						"ACOSH", "ASIN", "ASINH", "ATAN", "ATANH", "CEIL", "COS", "COSH", "DEGREES", "EXP", "EXP2",
						"FLOOR", "FRAC", "INVERSE_SQRT", "LOG", "LOG2", "RADIANS", "ROUND", "ROUNDEVEN", "SIGN", "SIN",
						"SINH", "SQRT", "TAN", "TANH", "TRUNC", "ONEMINUS" }),
				vector_funcs },
		{ N + "ColorFunc", N, "ColorFunc", { { "", V, vec(0, 0, 0) } }, { { "", V, {} } }, false, "function",
				"Grayscale,Sepia", func_names({ "GRAYSCALE", "SEPIA" }), { GRAYSCALE, SEPIA } },
		{ N + "TransformFunc", N, "TransformFunc", { { "", T, identity() } }, { { "", T, {} } }, true, "function",
				"Inverse,Transpose", func_names({ "INVERSE", "TRANSPOSE" }), calls({ "inverse", "transpose" }) },
		{ N + "ScalarDerivativeFunc", N, "ScalarDerivativeFunc", { { "", S, real(0) } }, { { "", S, {} } }, true,
				"function", "Sum,X,Y", derivative_names, derivative },
		{ N + "VectorDerivativeFunc", N, "VectorDerivativeFunc", { { "", V, vec(0, 0, 0) } }, { { "", V, {} } }, true,
				"function", "Sum,X,Y", derivative_names, derivative },

		{ N + "VectorCompose", N, "VectorCompose", { { "x", S, real(0) }, { "y", S, real(0) }, { "z", S, real(0) } },
				{ { "vec", V, {} } }, true, "", "", {}, { "{o0} = vec3({i0}, {i1}, {i2});" } },
		{ N + "VectorDecompose", N, "VectorDecompose", { { "vec", V, vec(0, 0, 0) } },
				{ { "x", S, {} }, { "y", S, {} }, { "z", S, {} } }, true, "", "", {},
				{ "{o0} = {i0}.x;\n{o1} = {i0}.y;\n{o2} = {i0}.z;" } },
		{ N + "TransformCompose", N, "TransformCompose",
				{ { "x", V, vec(0, 0, 0) }, { "y", V, vec(0, 0, 0) }, { "z", V, vec(0, 0, 0) },
						{ "origin", V, vec(0, 0, 0) } },
				{ { "xform", T, {} } }, true, "", "", {},
				{ "{o0} = mat4(vec4({i0}, 0.0), vec4({i1}, 0.0), vec4({i2}, 0.0), vec4({i3}, 1.0));" } },
		{ N + "TransformDecompose", N, "TransformDecompose", { { "xform", T, identity() } },
				{ { "x", V, {} }, { "y", V, {} }, { "z", V, {} }, { "origin", V, {} } }, true, "", "", {},
				{ "{o0} = {i0}[0].xyz;\n{o1} = {i0}[1].xyz;\n{o2} = {i0}[2].xyz;\n{o3} = {i0}[3].xyz;" } },

		{ N + "VectorLen", N, "VectorLen", { { "", V, vec(0, 0, 0) } }, { { "length", S, {} } }, true, "", "", {},
				{ "{o0} = length({i0});" } },
		{ N + "DotProduct", N, "DotProduct", { { "a", V, vec(0, 0, 0) }, { "b", V, vec(0, 0, 0) } },
				{ { "dot", S, {} } }, true, "", "", {}, { "{o0} = dot({i0}, {i1});" } },
		{ N + "OuterProduct", N, "OuterProduct", { { "c", V, vec(0, 0, 0) }, { "r", V, vec(0, 0, 0) } },
				{ { "", T, {} } }, true, "", "", {}, { "{o0} = outerProduct(vec4({i0}, 0.0), vec4({i1}, 0.0));" } },
		{ N + "Determinant", N, "Determinant", { { "", T, identity() } }, { { "", S, {} } }, true, "", "", {},
				{ "{o0} = determinant({i0});" } },
		{ N + "VectorDistance", N, "Distance", { { "p0", V, vec(0, 0, 0) }, { "p1", V, vec(0, 0, 0) } },
				{ { "", S, {} } }, true, "", "", {}, { "{o0} = distance({i0}, {i1});" } },
		{ N + "VectorRefract", N, "Refract", { { "I", V, vec(0, 0, 0) }, { "N", V, vec(0, 0, 0) }, { "eta", S, real(0) } },
				{ { "", V, {} } }, true, "", "", {}, { "{o0} = refract({i0}, {i1}, {i2});" } },
		{ N + "FaceForward", N, "FaceForward",
				{ { "N", V, vec(0, 0, 0) }, { "I", V, vec(0, 0, 0) }, { "Nref", V, vec(0, 0, 0) } }, { { "", V, {} } },
				true, "", "", {}, { "{o0} = faceforward({i0}, {i1}, {i2});" } },

		{ N + "ScalarInterp", N, "ScalarMix", { { "a", S, real(0) }, { "b", S, real(1) }, { "weight", S, real(0.5) } },
				{ { "mix", S, {} } }, true, "", "", {}, { "{o0} = mix({i0}, {i1}, {i2});" } },
		{ N + "VectorInterp", N, "VectorMix",
				{ { "a", V, vec(0, 0, 0) }, { "b", V, vec(1, 1, 1) }, { "weight", V, vec(0.5, 0.5, 0.5) } },
				{ { "mix", V, {} } }, true, "", "", {}, { "{o0} = mix({i0}, {i1}, {i2});" } },
		{ N + "VectorScalarMix", N, "VectorScalarMix",
				{ { "a", V, vec(0, 0, 0) }, { "b", V, vec(1, 1, 1) }, { "weight", S, real(0.5) } }, { { "mix", V, {} } },
				true, "", "", {}, { "{o0} = mix({i0}, {i1}, {i2});" } },
		{ N + "ScalarSmoothStep", N, "ScalarSmoothStep",
				{ { "edge0", S, real(0) }, { "edge1", S, real(0) }, { "x", S, real(0) } }, { { "", S, {} } }, true, "",
				"", {}, { "{o0} = smoothstep({i0}, {i1}, {i2});" } },
		{ N + "VectorSmoothStep", N, "VectorSmoothStep",
				{ { "edge0", V, vec(0, 0, 0) }, { "edge1", V, vec(0, 0, 0) }, { "x", V, vec(0, 0, 0) } },
				{ { "", V, {} } }, true, "", "", {}, { "{o0} = smoothstep({i0}, {i1}, {i2});" } },
		{ N + "VectorScalarSmoothStep", N, "VectorScalarSmoothStep",
				{ { "edge0", S, real(0) }, { "edge1", S, real(0) }, { "x", V, vec(0, 0, 0) } }, { { "", V, {} } }, true,
				"", "", {}, { "{o0} = smoothstep({i0}, {i1}, {i2});" } },
		{ N + "VectorScalarStep", N, "VectorScalarStep", { { "edge", S, real(0) }, { "x", V, vec(0, 0, 0) } },
				{ { "", V, {} } }, true, "", "", {}, { "{o0} = step({i0}, {i1});" } },
		{ N + "ScalarClamp", N, "ScalarClamp", { { "", S, real(0) }, { "min", S, real(0) }, { "max", S, real(1) } },
				{ { "", S, {} } }, true, "", "", {}, { "{o0} = clamp({i0}, {i1}, {i2});" } },
		{ N + "VectorClamp", N, "VectorClamp",
				{ { "", V, vec(0, 0, 0) }, { "min", V, vec(0, 0, 0) }, { "max", V, vec(1, 1, 1) } }, { { "", V, {} } },
				true, "", "", {}, { "{o0} = clamp({i0}, {i1}, {i2});" } },

		{ N + "Is", N, "Is", { { "", S, real(0) } }, { { "", B, {} } }, true, "function", "Inf,NaN",
				{ "FUNC_IS_INF", "FUNC_IS_NAN" }, calls({ "isinf", "isnan" }) },
		{ N + "If", N, "If",
				{ { "a", S, real(0) }, { "b", S, real(0) }, { "tolerance", S, real(0.00001) },
						{ "a == b", V, vec(0, 0, 0) }, { "a > b", V, vec(0, 0, 0) }, { "a < b", V, vec(0, 0, 0) } },
				{ { "result", V, {} } }, false, "", "", {}, { if_code } },
		{ N + "Switch", N, "VectorSwitch",
				{ { "value", B, Variant(false) }, { "true", V, vec(1, 1, 1) }, { "false", V, vec(0, 0, 0) } },
				{ { "result", V, {} } }, false, "", "", {}, { switch_code } },
		{ N + "ScalarSwitch", N + "Switch", "ScalarSwitch",
				{ { "value", B, Variant(false) }, { "true", S, real(1) }, { "false", S, real(0) } },
				{ { "result", S, {} } }, false, "", "", {}, { switch_code } },
	};
}

// Adds helpers that work on a VisualShaderNode through its base interface, so the same steps can
// run for a class that is known only by its name in a table.
class VisualShaderCatalogueTest : public visual_shader_test::VisualShaderFixture {
protected:
	// Goes through ClassDB, so creating a node also shows that its class is registered and can be
	// instanced. The returned Ref holds the reference-counted node, and no test has to free it.
	static Ref<VisualShaderNode> create(const std::string &p_class) {
		Object *object = ClassDB::instance(StringName(p_class.c_str()));
		Ref<VisualShaderNode> node = Ref<VisualShaderNode>(Object::cast_to<VisualShaderNode>(object));
		return node;
	}

	// The node's code for sample texts I0.. and O0.., with p_values as its own literals.
	static std::string code_of(const Ref<VisualShaderNode> &p_node) {
		// The names match what expand() writes for {i0} and {o0}, so a node's code can be compared
		// with an expanded template directly. Ports are counted on the node as it stands, so a
		// port hidden by its current settings gets no name.
		std::vector<String> in, out;
		for (int i = 0; i < p_node->get_input_port_count(); i++) {
			in.push_back(String(("I" + std::to_string(i)).c_str()));
		}
		for (int i = 0; i < p_node->get_output_port_count(); i++) {
			out.push_back(String(("O" + std::to_string(i)).c_str()));
		}
		in.push_back(String()); // keeps data() valid for nodes without ports
		out.push_back(String());
		// The generator takes plain pointers to the texts. The vectors must therefore be complete
		// before data() is called and stay alive until the call returns.
		return text(p_node->generate_code(Shader::MODE_SPATIAL, 1, 2, in.data(), out.data(), false));
	}

	// A property of the class's own section of its property list.
	static PropertyInfo property(const Ref<VisualShaderNode> &p_node, const char *p_name) {
		List<PropertyInfo> list;
		p_node->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return e->get();
			}
		}
		// An unknown name gives a blank PropertyInfo, so the caller's checks of type, hint or
		// labels fail with a message and nothing is dereferenced.
		return PropertyInfo();
	}

	static std::string fragment_body(const std::string &p_code) {
		const std::string open = "\nvoid fragment() {\n";
		const size_t from = p_code.find(open);
		// Lines inside the function are indented, so the first unindented closing brace ends it;
		// the inner "\n\t}\n" of an if block does not match.
		const size_t to = p_code.find("\n}\n", from);
		// The search stops at the newline before the closing brace, and the + 1 keeps that newline
		// as the end of the last body line. For "\nvoid fragment() {\nA;\n}\n" the opening has 19
		// characters, the end is found at 21, and 21 - 19 + 1 = 3 characters give "A;\n".
		return from == std::string::npos ? "<none>" : p_code.substr(from + open.size(), to - from - open.size() + 1);
	}
};

// Walks the whole catalogue and compares each fresh node with its row, first the fixed facts and
// then the choice property and its codes.
TEST_F(VisualShaderCatalogueTest, EveryRowAnswersItsTable) {
	for (const ExpectedClass &c : catalogue()) {
		// Adds the class name to failure messages from this pass of the loop, since the same
		// checks run for every row. A failed ASSERT ends the whole test, so the rows after it are
		// not checked.
		SCOPED_TRACE(c.name);
		const Ref<VisualShaderNode> node = create(c.name);
		ASSERT_TRUE(node.is_valid());
		EXPECT_EQ(text(node->get_class()), c.name);
		EXPECT_EQ(text(ClassDB::get_parent_class(c.name.c_str())), c.parent);
		EXPECT_EQ(text(node->get_caption()), c.caption);
		EXPECT_EQ(node->get_inline_output_declarations(), c.inline_declarations);
		ASSERT_EQ(node->get_input_port_count(), int(c.inputs.size()));
		// Collects port, value pairs in port order, to be compared with the node's full list. This
		// also catches a stored default for a port that the row does not know.
		Array defaults;
		for (size_t p = 0; p < c.inputs.size(); p++) {
			EXPECT_EQ(text(node->get_input_port_name(int(p))), c.inputs[p].name) << p;
			EXPECT_EQ(int(node->get_input_port_type(int(p))), c.inputs[p].type) << p;
			const Variant got = node->get_input_port_default_value(int(p));
			// Checked apart from the value, because the comparison on the next line would accept
			// an int for a real of the same number.
			EXPECT_EQ(got.get_type(), c.inputs[p].value.get_type()) << p;
			EXPECT_TRUE(got == c.inputs[p].value) << p << ": " << text(String(got));
			if (c.inputs[p].value.get_type() != Variant::NIL) {
				defaults.push_back(int(p));
				defaults.push_back(c.inputs[p].value);
			}
		}
		EXPECT_TRUE(same(node->get_default_input_values(), defaults));
		ASSERT_EQ(node->get_output_port_count(), int(c.outputs.size()));
		for (size_t p = 0; p < c.outputs.size(); p++) {
			EXPECT_EQ(text(node->get_output_port_name(int(p))), c.outputs[p].name) << p;
			EXPECT_EQ(int(node->get_output_port_type(int(p))), c.outputs[p].type) << p;
		}
		// Port 7 lies beyond the inputs of every row, as the largest, If, ends at port 5. An
		// unknown port has to answer nil.
		EXPECT_EQ(node->get_input_port_default_value(7).get_type(), Variant::NIL);

		// A row without a choice has nothing to edit and one fixed code, and the checks below do
		// not apply to it.
		if (c.choice.empty()) {
			EXPECT_EQ(node->get_editable_properties().size(), 0);
			ASSERT_EQ(c.codes.size(), 1u);
			EXPECT_EQ(code_of(node), expand(c.codes[0]));
			continue;
		}
		const Vector<StringName> editable = node->get_editable_properties();
		ASSERT_EQ(editable.size(), 1);
		EXPECT_EQ(text(String(editable[0])), c.choice);
		// The initial value has to be read before the loop below starts to change the property.
		EXPECT_EQ(int(node->get(c.choice.c_str())), c.initial);
		const PropertyInfo info = property(node, c.choice.c_str());
		EXPECT_EQ(info.type, Variant::INT);
		EXPECT_EQ(info.hint, PROPERTY_HINT_ENUM);
		EXPECT_EQ(text(info.hint_string), c.labels);
		EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		// Must hold before the loop, which uses one index for both lists.
		ASSERT_EQ(c.constants.size(), c.codes.size());
		for (size_t v = 0; v < c.codes.size(); v++) {
			bool found = false;
			EXPECT_EQ(ClassDB::get_integer_constant(c.name.c_str(), c.constants[v].c_str(), &found), int(v));
			EXPECT_TRUE(found) << c.constants[v];
			// Set by property name, as an inspector or a loaded file would do it, and not through
			// the C++ setter, whose type is unknown here.
			node->set(c.choice.c_str(), int(v));
			EXPECT_EQ(code_of(node), expand(c.codes[v])) << c.constants[v];
		}
		// The last argument leaves out inherited constants, so the count covers the class's own. A
		// constant that was added to the node but not to the table shows up here, though the loop
		// above would miss it.
		List<String> constants;
		ClassDB::get_integer_constant_list(c.name.c_str(), &constants, true);
		EXPECT_EQ(constants.size(), int(c.constants.size()));
	}
}

// Pins what nodes answer for ports they do not have, both negative and too large. Some repeat the
// name of their last port and others give an empty name, and the tests hold each class to its own
// habit.
TEST_F(VisualShaderCatalogueTest, PortsOutsideTheTables) {
	// Name and type need not come from the same port. VectorScalarMix at port 7 answers "weight"
	// with a vector type, although its real weight port is a scalar.
	struct Case {
		const char *cls;
		int port;
		const char *input_name;
		int input_type;
		const char *output_name;
	} cases[] = {
		{ "ScalarOp", 5, "b", S, "op" },
		{ "ScalarOp", -1, "b", S, "op" },
		{ "TransformVecMult", 5, "b", V, "" },
		{ "TransformVecMult", -1, "b", V, "" },
		{ "VectorCompose", 7, "z", S, "vec" },
		{ "VectorCompose", -1, "z", S, "vec" },
		{ "VectorDecompose", 7, "vec", V, "z" },
		{ "TransformCompose", 7, "origin", V, "xform" },
		{ "TransformDecompose", -1, "xform", T, "origin" },
		{ "DotProduct", 5, "b", V, "dot" },
		{ "VectorDistance", 2, "", V, "" },
		{ "VectorRefract", 5, "", V, "" },
		{ "Fresnel", 5, "", V, "result" },
		{ "Determinant", 3, "", T, "" },
		{ "ScalarInterp", 7, "weight", S, "mix" },
		{ "VectorScalarMix", 7, "weight", V, "mix" },
		{ "VectorScalarSmoothStep", -1, "", V, "" },
		{ "VectorScalarStep", 4, "", V, "" },
		{ "ScalarSmoothStep", 7, "", S, "" },
		{ "ScalarClamp", 7, "", S, "" },
		{ "If", 9, "", V, "result" },
		{ "Switch", 4, "", V, "result" },
		{ "ScalarSwitch", 4, "", S, "result" },
		{ "Is", 3, "", S, "" },
		{ "ScalarFunc", 3, "", S, "" },
	};
	for (const Case &c : cases) {
		const Ref<VisualShaderNode> node = create(std::string("VisualShaderNode") + c.cls);
		ASSERT_TRUE(node.is_valid()) << c.cls;
		EXPECT_EQ(text(node->get_input_port_name(c.port)), c.input_name) << c.cls << " " << c.port;
		EXPECT_EQ(int(node->get_input_port_type(c.port)), c.input_type) << c.cls << " " << c.port;
		EXPECT_EQ(text(node->get_output_port_name(c.port)), c.output_name) << c.cls << " " << c.port;
	}
	// The colour constant has two outputs, the colour without a name and a scalar alpha. Port 5
	// answers like the second one.
	const Ref<VisualShaderNodeColorConstant> color = make<VisualShaderNodeColorConstant>();
	EXPECT_EQ(text(color->get_output_port_name(0)), "");
	EXPECT_EQ(text(color->get_output_port_name(5)), "alpha");
	EXPECT_EQ(color->get_output_port_type(5), VisualShaderNode::PORT_TYPE_SCALAR);
}

TEST_F(VisualShaderCatalogueTest, ChoiceSettersStoreAnyValueAndAlwaysEmitChanged) {
	const Ref<VisualShaderNodeScalarOp> op = make<VisualShaderNodeScalarOp>();
	material_test::ChangeCounter changes(op.ptr());
	// A fresh ScalarOp already has operator 0, so this hit shows that the signal is sent even when
	// the value does not change.
	op->set_operator(0);
	EXPECT_EQ(changes.hits(), 1);
	// The bound method takes any int: 1000 is far outside the table and must come back unchanged,
	// not clamped or rejected. Setting the property below has to act in the same way.
	op->call("set_operator", 1000);
	EXPECT_EQ(changes.hits(), 2);
	EXPECT_EQ(int(op->call("get_operator")), 1000);
	op->set("operator", -3);
	EXPECT_EQ(op->get_operator(), -3);
	EXPECT_EQ(changes.hits(), 3);

	// Values outside a table: a typed zero keeps the output assigned; the transform
	// products keep their last product; the colour tables write nothing.
	struct Case {
		// Most values here lie just outside a table: ScalarOp has 0 to 9 and is tried with 10 and
		// -1, and ScalarFunc ends at 31 and is tried with 32. A null code means that the node must
		// write nothing at all.
		const char *cls;
		const char *property;
		int value;
		const char *code; // expanded with I0.., O0..
	} cases[] = {
		{ "ScalarOp", "operator", 10, "{o0} = 0.0;" },
		{ "ScalarOp", "operator", -1, "{o0} = 0.0;" },
		{ "VectorOp", "operator", 12, "{o0} = vec3(0.0);" },
		{ "TransformMult", "operator", 4, "{o0} = matrixCompMult({i1}, {i0});" },
		{ "TransformMult", "operator", -1, "{o0} = matrixCompMult({i1}, {i0});" },
		{ "TransformVecMult", "operator", 99, "{o0} = (vec4({i1}, 0.0) * {i0}).xyz;" },
		{ "ColorOp", "operator", 9, nullptr },
		{ "ColorOp", "operator", -1, nullptr },
		{ "ScalarFunc", "function", 32, "{o0} = 0.0;" },
		{ "VectorFunc", "function", -1, "{o0} = vec3(0.0);" },
		{ "TransformFunc", "function", 2, "{o0} = mat4(1.0);" },
		{ "ScalarDerivativeFunc", "function", 3, "{o0} = 0.0;" },
		{ "VectorDerivativeFunc", "function", 3, "{o0} = vec3(0.0);" },
		{ "ColorFunc", "function", 2, nullptr },
		{ "Is", "function", 2, "{o0} = false;" },
		{ "Is", "function", -7, "{o0} = false;" },
	};
	for (const Case &c : cases) {
		const Ref<VisualShaderNode> node = create(std::string("VisualShaderNode") + c.cls);
		node->set(c.property, c.value);
		EXPECT_EQ(int(node->get(c.property)), c.value) << c.cls;
		// The null test has to come before expand(), which would otherwise build a std::string
		// from a null pointer. The empty result is also not expanded, since expand("") would give
		// a tab and a newline.
		EXPECT_EQ(code_of(node), c.code ? expand(c.code) : "") << c.cls << " " << c.value;
	}
}

// An output assigned inside braces must be declared before them, or it would be gone after the
// closing brace. These steps follow how the flag moves with the chosen function, also for values
// outside the table.
TEST_F(VisualShaderCatalogueTest, DeclarationSwitchFollowsTheLastChoice) {
	const Ref<VisualShaderNodeColorOp> color = make<VisualShaderNodeColorOp>();
	EXPECT_TRUE(color->get_inline_output_declarations());
	// The order of the steps matters, because an unknown value keeps the flag of the step before.
	// After 8, a value of 100 leaves it false, but after 3 a value of 42 leaves it true. The
	// values 4, 7 and 8 turn it off, as they write one block per channel.
	const struct {
		int value;
		bool inline_after;
	} color_steps[] = { { 4, false }, { 9, false }, { -1, false }, { 0, true }, { 7, false }, { 5, true }, { 8, false },
		{ 100, false }, { 3, true }, { 42, true }, { 1, true }, { 2, true }, { 6, true } };
	for (const auto &step : color_steps) {
		color->set_operator(step.value);
		EXPECT_EQ(color->get_inline_output_declarations(), step.inline_after) << step.value;
	}

	const Ref<VisualShaderNodeVectorFunc> func = make<VisualShaderNodeVectorFunc>();
	// Unlike ColorOp, this node goes back to inline declarations for an unknown value: both 99 and
	// -2 follow a 5, which had turned the flag off, and both expect true.
	const struct {
		int value;
		bool inline_after;
	} func_steps[] = { { 4, false }, { 6, true }, { 5, false }, { 99, true }, { 5, false }, { -2, true }, { 0, true } };
	for (const auto &step : func_steps) {
		func->set_function(step.value);
		EXPECT_EQ(func->get_inline_output_declarations(), step.inline_after) << step.value;
	}

	const Ref<VisualShaderNodeColorFunc> color_func = make<VisualShaderNodeColorFunc>();
	// Both colour functions are written as blocks with local variables, so the flag stays false,
	// and unknown values do not change that.
	for (int value : { 0, 1, 2, -1 }) {
		color_func->set_function(value);
		EXPECT_FALSE(color_func->get_inline_output_declarations()) << value;
	}
}

TEST_F(VisualShaderCatalogueTest, ColorOpBlendModes) {
	const Ref<VisualShaderNodeColorOp> op = make<VisualShaderNodeColorOp>();
	// The index is the operator value. The empty string holds the place of 4, Overlay, which is
	// checked below as a block. As an example, Screen with 0.5 and 0.5 gives 1 - 0.5 * 0.5 = 0.75.
	const std::vector<std::string> single = { "{o0} = vec3(1.0) - (vec3(1.0) - {i0}) * (vec3(1.0) - {i1});",
		"{o0} = abs({i0} - {i1});", "{o0} = min({i0}, {i1});", "{o0} = max({i0}, {i1});", "",
		"{o0} = ({i0}) / (vec3(1.0) - {i1});", "{o0} = vec3(1.0) - (vec3(1.0) - {i0}) / ({i1});" };
	// Leaves out 4, 7 and 8, the modes that write an if for each channel.
	for (int v : { 0, 1, 2, 3, 5, 6 }) {
		op->set_operator(v);
		EXPECT_EQ(code_of(op), expand(single[v])) << v;
	}
	const PropertyInfo info = property(op, "operator");
	EXPECT_EQ(text(info.hint_string), "Screen,Difference,Darken,Lighten,Overlay,Dodge,Burn,SoftLight,HardLight");
	const char *constants[] = { "OP_SCREEN", "OP_DIFFERENCE", "OP_DARKEN", "OP_LIGHTEN", "OP_OVERLAY", "OP_DODGE",
		"OP_BURN", "OP_SOFT_LIGHT", "OP_HARD_LIGHT" };
	for (int v = 0; v < 9; v++) {
		EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeColorOp", constants[v]), v);
	}

	// Overlay: 27 lines, x then y then z, each block in braces of one tab.
	op->set_operator(4);
	// Built with I0 and O0 in place and with its own tabs, so it must not go through expand().
	// With a blend of 0.5, Overlay returns the base in both branches: 0.25 gives 2 * 0.25 * 0.5 =
	// 0.25, and 0.75 gives 1 - 2 * 0.5 * 0.25 = 0.75.
	std::string overlay;
	for (const char *c : { "x", "y", "z" }) {
		overlay += std::string("\t{\n") + "\t\tfloat base = I0." + c + ";\n" + "\t\tfloat blend = I1." + c + ";\n" +
				"\t\tif (base < 0.5) {\n" + "\t\t\tO0." + c + " = 2.0 * base * blend;\n" + "\t\t} else {\n" + "\t\t\tO0." +
				c + " = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n" + "\t\t}\n" + "\t}\n";
	}
	EXPECT_EQ(code_of(op), overlay);
	// Nine lines for each of three channels. This pins the sample text itself, as the check above
	// has already compared it with the node.
	EXPECT_EQ(std::count(overlay.begin(), overlay.end(), '\n'), 27);

	// SoftLight and HardLight are sampled by two of their lines instead of the full text. For a
	// blend of 0.5 the low and the high formula of each mode give the base itself, so the two meet
	// there.
	const struct {
		int value;
		const char *low;
		const char *high;
	} blocks[] = {
		{ 7, "(base * (blend + 0.5))", "(1.0 - (1.0 - base) * (1.0 - (blend - 0.5)))" },
		{ 8, "(base * (2.0 * blend))", "(1.0 - (1.0 - base) * (1.0 - 2.0 * (blend - 0.5)))" },
	};
	for (const auto &b : blocks) {
		op->set_operator(b.value);
		const std::string got = code_of(op);
		EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 27) << b.value;
		// One branch is looked up in the y block and the other in the z block, which shows that
		// the channel letter changes from block to block.
		EXPECT_NE(got.find(std::string("\t\t\tO0.y = ") + b.low + ";\n"), std::string::npos) << got;
		EXPECT_NE(got.find(std::string("\t\t\tO0.z = ") + b.high + ";\n"), std::string::npos) << got;
	}
}

TEST_F(VisualShaderCatalogueTest, ConstantsWriteTheirLiterals) {
	const Ref<VisualShaderNodeScalarConstant> scalar = make<VisualShaderNodeScalarConstant>();
	const Ref<VisualShaderNodeBooleanConstant> boolean = make<VisualShaderNodeBooleanConstant>();
	const Ref<VisualShaderNodeColorConstant> color = make<VisualShaderNodeColorConstant>();
	const Ref<VisualShaderNodeVec3Constant> vector = make<VisualShaderNodeVec3Constant>();
	const Ref<VisualShaderNodeTransformConstant> xform = make<VisualShaderNodeTransformConstant>();

	EXPECT_EQ(code_of(scalar), "\tO0 = 0.000000;\n");
	EXPECT_EQ(code_of(boolean), "\tO0 = false;\n");
	EXPECT_EQ(code_of(vector), "\tO0 = vec3(0.000000, 0.000000, 0.000000);\n");
	EXPECT_EQ(code_of(color), "\tO0 = vec3(1.000000, 1.000000, 1.000000);\n\tO1 = 1.000000;\n");
	// The three axes carry a w of 0.0 and the origin one of 1.0. These fourth components have one
	// decimal and the values six, so the formats must not be evened out.
	EXPECT_EQ(code_of(xform), "\tO0 = mat4(vec4(1.000000, 0.000000, 0.000000, 0.0), vec4(0.000000, 1.000000, "
							  "0.000000, 0.0), vec4(0.000000, 0.000000, 1.000000, 0.0), vec4(0.000000, 0.000000, "
							  "0.000000, 1.0));\n");

	Transform t;
	// Nine different values show up a transposed matrix, which the identity above would hide.
	// Basis::set takes rows while mat4 takes columns, so the first vec4 is 1, 4, 7 and not 1, 2,
	// 3.
	t.basis.set(1, 2, 3, 4, 5, 6, 7, 8, 9);
	t.origin = Vector3(10, 11, 12);
	xform->set_constant(t);
	EXPECT_EQ(code_of(xform), "\tO0 = mat4(vec4(1.000000, 4.000000, 7.000000, 0.0), vec4(2.000000, 5.000000, "
							  "8.000000, 0.0), vec4(3.000000, 6.000000, 9.000000, 0.0), vec4(10.000000, 11.000000, "
							  "12.000000, 1.0));\n");

	// Covers rounding and signs: 2.5e-6 turns into 0.000002 because its float is slightly below
	// the half, -123.456 shows its float error as -123.456001, and a negative zero keeps its sign.
	// A null text leaves the comparison to the engine's formatter alone.
	const struct {
		float value;
		const char *text;
	} numbers[] = { { -0.5f, "-0.500000" }, { 0.1f, "0.100000" }, { 1e7f, "10000000.000000" },
		{ 0.0000004f, "0.000000" }, { 2.5e-6f, "0.000002" } /* the float32 value is just below */,
		{ -123.456f, "-123.456001" }, { -0.0f, "-0.000000" }, { -1e-7f, "-0.000000" }, { 3.0e38f, nullptr },
		{ -INFINITY, nullptr }, { NAN, nullptr } };
	for (const auto &n : numbers) {
		scalar->set_constant(n.value);
		// The engine's own formatter agrees, also where the text is not spelled out here.
		const std::string formatted = text(vformat("%.6f", double(n.value)));
		EXPECT_EQ(code_of(scalar), "\tO0 = " + formatted + ";\n") << formatted;
		if (n.text) {
			EXPECT_EQ(formatted, n.text);
		}
	}

	// Setting the same value a second time still counts, so the setter sends its signal without
	// comparing.
	material_test::ChangeCounter changes(boolean.ptr());
	boolean->set_constant(true);
	boolean->set_constant(true);
	EXPECT_EQ(changes.hits(), 2);
	EXPECT_EQ(code_of(boolean), "\tO0 = true;\n");
	// These fractions are exact in binary, so their six decimals hold no rounding. The alpha goes
	// to the second output and stays out of the vec3.
	color->set("constant", Color(0.25, 0.5, 0.75, 0.125));
	EXPECT_EQ(code_of(color), "\tO0 = vec3(0.250000, 0.500000, 0.750000);\n\tO1 = 0.125000;\n");
	vector->call("set_constant", Vector3(1, -2, 3));
	EXPECT_EQ(code_of(vector), "\tO0 = vec3(1.000000, -2.000000, 3.000000);\n");

	// Fresh nodes, because those above have been changed and the initial values are checked here.
	const struct {
		const Ref<VisualShaderNode> node;
		const char *caption;
		Variant::Type type;
		Variant initial;
	} classes[] = {
		{ make<VisualShaderNodeScalarConstant>(), "Scalar", Variant::REAL, Variant(0.0) },
		{ make<VisualShaderNodeBooleanConstant>(), "Boolean", Variant::BOOL, Variant(false) },
		{ make<VisualShaderNodeColorConstant>(), "Color", Variant::COLOR, Variant(Color(1, 1, 1, 1)) },
		{ make<VisualShaderNodeVec3Constant>(), "Vector", Variant::VECTOR3, Variant(Vector3()) },
		{ make<VisualShaderNodeTransformConstant>(), "Transform", Variant::TRANSFORM, Variant(Transform()) },
	};
	for (const auto &c : classes) {
		EXPECT_EQ(text(c.node->get_caption()), c.caption);
		EXPECT_EQ(c.node->get_input_port_count(), 0);
		EXPECT_EQ(c.node->get_default_input_values().size(), 0);
		EXPECT_TRUE(c.node->get_inline_output_declarations());
		const PropertyInfo info = property(c.node, "constant");
		EXPECT_EQ(info.type, c.type) << c.caption;
		EXPECT_EQ(info.hint, PROPERTY_HINT_NONE);
		EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		EXPECT_TRUE(c.node->get("constant") == c.initial) << c.caption;
		ASSERT_EQ(c.node->get_editable_properties().size(), 1);
		EXPECT_EQ(text(String(c.node->get_editable_properties()[0])), "constant");
	}
	EXPECT_EQ(make<VisualShaderNodeColorConstant>()->get_output_port_count(), 2);
}

TEST_F(VisualShaderCatalogueTest, CompareFollowsItsTypeAndFunction) {
	const Ref<VisualShaderNodeCompare> cmp = make<VisualShaderNodeCompare>();
	EXPECT_EQ(text(cmp->get_caption()), "Compare");
	EXPECT_EQ(cmp->get_comparison_type(), 0);
	EXPECT_EQ(cmp->get_function(), 0);
	EXPECT_EQ(cmp->get_condition(), 0);
	ASSERT_EQ(cmp->get_input_port_count(), 3);
	EXPECT_EQ(text(cmp->get_input_port_name(2)), "tolerance");
	EXPECT_EQ(text(cmp->get_input_port_name(3)), "");
	// Pairs of port and value: the two operands start at 0.0 and the tolerance at 0.00001. The
	// port numbers have to be ints and the values reals, as same() compares types.
	EXPECT_TRUE(same(cmp->get_default_input_values(), array_of({ 0, 0.0, 1, 0.0, 2, 0.00001 })));
	EXPECT_EQ(text(cmp->get_output_port_name(0)), "result");
	EXPECT_EQ(cmp->get_output_port_type(0), VisualShaderNode::PORT_TYPE_BOOLEAN);
	// Written out in full because this code ends without a newline, which expand() would add. The
	// same goes for the negated form below, and the missing newline shows again in the generated
	// shader.
	EXPECT_EQ(code_of(cmp), "\tO0 = (abs(I0 - I1) < I2);");
	cmp->set_function(1);
	EXPECT_EQ(code_of(cmp), "\tO0 = !(abs(I0 - I1) < I2);");

	// The tolerance port goes with the other functions; its default stays for later.
	cmp->set_function(VisualShaderNodeCompare::FUNC_GREATER_THAN);
	EXPECT_EQ(cmp->get_input_port_count(), 2);
	EXPECT_EQ(double(cmp->get_input_port_default_value(2)), 0.00001);
	cmp->set_function(0);
	EXPECT_EQ(cmp->get_input_port_count(), 3);

	// Vectors compare by component into a bvec3, which the condition then reduces. For (1, 2, 3)
	// and (1, 0, 3), equal() gives true, false, true, so All is false and Any is true. Booleans
	// and transforms know just equal and not equal, and an ordering function gives a constant
	// false.
	const struct {
		int type;
		int function;
		int condition;
		const char *code;
	} cases[] = {
		{ 0, 2, 0, "\tO0 = I0>I1;\n" },
		{ 0, 3, 0, "\tO0 = I0>=I1;\n" },
		{ 0, 4, 0, "\tO0 = I0<I1;\n" },
		{ 0, 5, 0, "\tO0 = I0<=I1;\n" },
		{ 1, 0, 0, "\t{\n\t\tbvec3 _bv = equal(I0, I1);\n\t\tO0 = all(_bv);\n\t}\n" },
		{ 1, 3, 1, "\t{\n\t\tbvec3 _bv = greaterThanEqual(I0, I1);\n\t\tO0 = any(_bv);\n\t}\n" },
		{ 1, 5, 0, "\t{\n\t\tbvec3 _bv = lessThanEqual(I0, I1);\n\t\tO0 = all(_bv);\n\t}\n" },
		{ 2, 0, 0, "\tO0 = I0 == I1;\n" },
		{ 2, 1, 0, "\tO0 = I0 != I1;\n" },
		{ 3, 1, 0, "\tO0 = I0 != I1;\n" },
		{ 3, 4, 0, "\tO0 = false;\n" },
		{ 2, 5, 0, "\tO0 = false;\n" },
		// Outside the tables: bounded, still assigning the output.
		{ 0, 6, 0, "\tO0 = false;\n" },
		{ 0, -1, 0, "\tO0 = false;\n" },
		{ 1, 9, 0, "\tO0 = false;\n" },
		{ 1, 0, 2, "\tO0 = false;\n" },
		{ 1, 0, -1, "\tO0 = false;\n" },
		{ 2, -1, 0, "\tO0 = false;\n" },
		{ 3, 100, 0, "\tO0 = false;\n" },
		{ 4, 0, 0, "" },
		{ -1, 0, 0, "" },
	};
	for (const auto &c : cases) {
		// All three settings are written for every case, since the node is reused and a value left
		// over from the case before would change the code.
		cmp->set_comparison_type(c.type);
		cmp->set_function(c.function);
		cmp->set_condition(c.condition);
		EXPECT_EQ(code_of(cmp), c.code) << c.type << " " << c.function << " " << c.condition;
		// Even the cases that fall back to false, or write nothing, are expected to give no
		// warning.
		EXPECT_EQ(text(cmp->get_warning(Shader::MODE_SPATIAL, 1)), "");
	}
}

TEST_F(VisualShaderCatalogueTest, CompareTypeResetsItsDefaults) {
	const Ref<VisualShaderNodeCompare> cmp = make<VisualShaderNodeCompare>();
	// Marks an operand and the tolerance with values of their own, to tell which of them a change
	// of type resets.
	cmp->set_input_port_default_value(0, 5.0);
	cmp->set_input_port_default_value(2, 0.5);
	{
		material_test::ChangeCounter changes(cmp.ptr());
		cmp->set_comparison_type(VisualShaderNodeCompare::CTYPE_SCALAR); // the same type
		// Even the same type resets both operands, as the 0.0 below in place of 5.0 shows. An
		// unknown type, which resets neither, is expected to cause a single hit further down.
		EXPECT_EQ(changes.hits(), 3);
	}
	EXPECT_TRUE(same(cmp->get_default_input_values(), array_of({ 0, 0.0, 1, 0.0, 2, 0.5 })));

	// Function 0, equal, stays in force, so the scalar type shows its tolerance port and has three
	// inputs. The vector type is the one with a third editable property, the condition. Scalar
	// comes last, which checks the way back from the other types.
	const struct {
		int type;
		Variant zero;
		int port_type;
		bool inline_declarations;
		int inputs;
		int editable;
	} types[] = {
		{ 1, Variant(Vector3()), V, false, 2, 3 },
		{ 2, Variant(false), B, true, 2, 2 },
		{ 3, Variant(Transform()), T, true, 2, 2 },
		{ 0, Variant(0.0), S, true, 3, 2 },
	};
	for (const auto &t : types) {
		cmp->set_comparison_type(t.type);
		EXPECT_TRUE(cmp->get_input_port_default_value(0) == t.zero) << t.type;
		EXPECT_TRUE(cmp->get_input_port_default_value(1) == t.zero) << t.type;
		// The tolerance outlives all changes of type, also while its port is not counted, so a
		// user's value is there again when the scalar type returns.
		EXPECT_EQ(double(cmp->get_input_port_default_value(2)), 0.5);
		EXPECT_EQ(int(cmp->get_input_port_type(0)), t.port_type);
		EXPECT_EQ(int(cmp->get_input_port_type(1)), t.port_type);
		EXPECT_EQ(cmp->get_input_port_type(2), VisualShaderNode::PORT_TYPE_SCALAR);
		EXPECT_EQ(cmp->get_inline_output_declarations(), t.inline_declarations) << t.type;
		EXPECT_EQ(cmp->get_input_port_count(), t.inputs);
		EXPECT_EQ(cmp->get_editable_properties().size(), t.editable);
	}

	// A type outside the enumeration changes neither defaults nor declarations.
	cmp->set_comparison_type(1);
	{
		material_test::ChangeCounter changes(cmp.ptr());
		cmp->set_comparison_type(7);
		EXPECT_EQ(changes.hits(), 1);
	}
	EXPECT_TRUE(cmp->get_input_port_default_value(0) == Variant(Vector3()));
	EXPECT_FALSE(cmp->get_inline_output_declarations());
	EXPECT_EQ(cmp->get_input_port_type(0), VisualShaderNode::PORT_TYPE_VECTOR);
	EXPECT_EQ(cmp->get_input_port_count(), 2);
	// The condition is no longer offered, because 7 is not the vector type, even though the
	// operand ports still report vectors.
	EXPECT_EQ(cmp->get_editable_properties().size(), 2);

	// The node still has type 7 here, so this also shows that the condition remains a stored
	// property while it is hidden from the editable ones.
	const struct {
		const char *property;
		const char *labels;
	} properties[] = { { "type", "Scalar,Vector,Boolean,Transform" },
		{ "function", "a == b,a != b,a > b,a >= b,a < b,a <= b" }, { "condition", "All,Any" } };
	for (const auto &p : properties) {
		const PropertyInfo info = property(cmp, p.property);
		EXPECT_EQ(info.hint, PROPERTY_HINT_ENUM) << p.property;
		EXPECT_EQ(text(info.hint_string), p.labels);
		EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	}
	const char *constants[] = { "CTYPE_SCALAR", "CTYPE_VECTOR", "CTYPE_BOOLEAN", "CTYPE_TRANSFORM", "FUNC_EQUAL",
		"FUNC_NOT_EQUAL", "FUNC_GREATER_THAN", "FUNC_GREATER_THAN_EQUAL", "FUNC_LESS_THAN", "FUNC_LESS_THAN_EQUAL",
		"COND_ALL", "COND_ANY" };
	// The numbering starts again at 0 for each of the three groups: four types, six functions and
	// two conditions.
	const int values[] = { 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1 };
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeCompare", constants[i]), values[i]) << constants[i];
	}
}

TEST_F(VisualShaderCatalogueTest, CompareKeepsItsDefaultsThroughStorage) {
	const Ref<VisualShader> s = shader();
	const Ref<VisualShaderNodeCompare> vector = make<VisualShaderNodeCompare>();
	// The type has to be set before the default below, since a change of type puts the operands
	// back to zero.
	vector->set_comparison_type(VisualShaderNodeCompare::CTYPE_VECTOR);
	vector->set_input_port_default_value(0, Vector3(1, 2, 3));
	vector->set_condition(1);
	const Ref<VisualShaderNodeCompare> scalar = make<VisualShaderNodeCompare>();
	scalar->set_input_port_default_value(1, 4.5);
	s->add_node(1, vector, Vector2(), 2);
	s->add_node(1, scalar, Vector2(), 3);
	ASSERT_EQ(ResourceSaver::save("res://compare.tres", s), OK);

	// The last argument bypasses the resource cache, so the shader is read back from the file.
	const Ref<VisualShader> back = ResourceLoader::load("res://compare.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	// A deep copy must give the nodes their own instances too, which the EXPECT_NE below checks.
	const Ref<VisualShader> copy = s->duplicate(true);
	for (const Ref<VisualShader> &restored : { back, copy }) {
		const Ref<VisualShaderNodeCompare> v = restored->get_node(1, 2);
		const Ref<VisualShaderNodeCompare> c = restored->get_node(1, 3);
		ASSERT_TRUE(v.is_valid() && c.is_valid());
		EXPECT_NE(v, vector);
		EXPECT_EQ(v->get_comparison_type(), 1);
		EXPECT_EQ(v->get_condition(), 1);
		EXPECT_FALSE(v->get_inline_output_declarations());
		// Setting a type resets the operands, so these values show that restoring the type does
		// not wipe the stored defaults. Port 1 was never given a value of its own and must still
		// hold the vector zero.
		EXPECT_TRUE(v->get_input_port_default_value(0) == Variant(Vector3(1, 2, 3)));
		EXPECT_TRUE(v->get_input_port_default_value(1) == Variant(Vector3()));
		EXPECT_EQ(double(c->get_input_port_default_value(1)), 4.5);
		// Compared exactly as a double, so the small tolerance must not lose digits in the text
		// file.
		EXPECT_EQ(double(c->get_input_port_default_value(2)), 0.00001);
	}

	// A stored default of another kind than the type's is replaced.
	const Ref<VisualShaderNodeCompare> odd = make<VisualShaderNodeCompare>();
	// Stores a vector for port 0 alone while the type is scalar. Setting type 0, though it is the
	// current one, must replace it and also give port 1 its zero.
	odd->set_default_input_values(array_of({ 0, Vector3(1, 1, 1) }));
	odd->set("type", 0);
	EXPECT_TRUE(odd->get_input_port_default_value(0) == Variant(0.0));
	EXPECT_TRUE(odd->get_input_port_default_value(1) == Variant(0.0));
	odd->set("type", 2);
	EXPECT_TRUE(odd->get_input_port_default_value(0) == Variant(false));
}

// Covers the full list of classes, including the constants, ColorOp, Fresnel and Compare, which
// have no row in catalogue().
TEST_F(VisualShaderCatalogueTest, RegistrationOfEveryClass) {
	const char *classes[] = { "ScalarConstant", "BooleanConstant", "ColorConstant", "Vec3Constant",
		"TransformConstant", "ScalarOp", "VectorOp", "ColorOp", "TransformMult", "TransformVecMult", "ScalarFunc",
		"VectorFunc", "ColorFunc", "TransformFunc", "DotProduct", "VectorLen", "Determinant", "ScalarDerivativeFunc",
		"VectorDerivativeFunc", "ScalarClamp", "VectorClamp", "FaceForward", "OuterProduct", "VectorScalarStep",
		"ScalarSmoothStep", "VectorSmoothStep", "VectorScalarSmoothStep", "VectorDistance", "VectorRefract",
		"ScalarInterp", "VectorInterp", "VectorScalarMix", "VectorCompose", "TransformCompose", "VectorDecompose",
		"TransformDecompose", "If", "Switch", "ScalarSwitch", "Fresnel", "Is", "Compare" };
	for (const char *suffix : classes) {
		const std::string name = std::string("VisualShaderNode") + suffix;
		SCOPED_TRACE(name);
		ASSERT_TRUE(ClassDB::class_exists(name.c_str()));
		EXPECT_TRUE(ClassDB::can_instance(name.c_str()));
		// ScalarSwitch derives from the vector switch and inherits from the base through it; the
		// other classes derive from the base directly.
		const std::string parent = std::string(suffix) == "ScalarSwitch" ? "VisualShaderNodeSwitch" : "VisualShaderNode";
		EXPECT_EQ(text(ClassDB::get_parent_class(name.c_str())), parent);
		EXPECT_TRUE(ClassDB::is_parent_class(name.c_str(), "Resource"));
		const Ref<VisualShaderNode> node = create(name);
		ASSERT_TRUE(node.is_valid());
		EXPECT_EQ(text(node->get_class()), name);
		// Checks the inheritance chain by name. The parent and the base are the same for most
		// classes, and the repeated check does no harm.
		for (const char *base : { name.c_str(), parent.c_str(), "VisualShaderNode", "Resource", "Reference", "Object" }) {
			EXPECT_TRUE(node->is_class(base)) << base;
		}
		// A class that is not in the chain must be refused, or the checks above would prove
		// nothing.
		EXPECT_FALSE(node->is_class("VisualShaderNodeInput"));
		// The class's own section of the property list opens with its category.
		List<PropertyInfo> list;
		node->get_property_list(&list);
		bool category = false;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			category = category || (e->get().name == name.c_str() && e->get().usage == PROPERTY_USAGE_CATEGORY);
		}
		EXPECT_TRUE(category);
	}
	EXPECT_FALSE(ClassDB::can_instance("VisualShaderNode"));
	// The temporary Ref lives until the end of the statement, so the pointer may be compared with
	// null here but must not be kept.
	EXPECT_TRUE(Object::cast_to<VisualShaderNodeSwitch>(create("VisualShaderNodeScalarSwitch").ptr()) != nullptr);
}

// ---- The worked examples, through the generator ----

TEST_F(VisualShaderCatalogueTest, TransformInverseIntoParticlesTransform) {
	const Ref<VisualShader> s = shader();
	// The mode is set before nodes are added and connected, because the ports of the output node
	// depend on it.
	s->set_mode(Shader::MODE_PARTICLES);
	s->add_node(0, input("transform"), Vector2(), 2);
	const Ref<VisualShaderNodeTransformFunc> inverse = make<VisualShaderNodeTransformFunc>();
	s->add_node(0, inverse, Vector2(), 3);
	ASSERT_EQ(s->connect_nodes(0, 2, 0, 3, 0), OK);
	const Ref<VisualShaderNode> out = s->get_node(0, 0);
	// Finds the port by name, so the test does not rely on the order of the output ports. It stays
	// -1 when no name matches, and the ASSERT below stops the test before that is used as a port.
	int transform_port = -1;
	for (int p = 0; p < out->get_input_port_count(); p++) {
		if (text(out->get_input_port_name(p)) == "Transform") {
			transform_port = p;
		}
	}
	ASSERT_GE(transform_port, 0);
	ASSERT_EQ(s->connect_nodes(0, 3, 0, 0, transform_port), OK);
	const std::string c = code(s);
	// Each section starts with the caption and id, and nodes come before those that read them,
	// with the output last. A variable carries its node and port, so n_out2p0 is port 0 of node 2,
	// and the output node assigns a built-in instead.
	EXPECT_NE(c.find("\nvoid vertex() {\n"
					 "// Input:2\n\tmat4 n_out2p0 = TRANSFORM;\n\n"
					 "// TransformFunc:3\n\tmat4 n_out3p0 = inverse(n_out2p0);\n\n"
					 "// Output:0\n\tTRANSFORM = n_out3p0;\n\n}\n"),
			std::string::npos)
			<< c;
}

TEST_F(VisualShaderCatalogueTest, CompareToleranceVariable) {
	const Ref<VisualShader> s = shader();
	s->add_node(1, make<VisualShaderNodeCompare>(), Vector2(), 2);
	const Ref<VisualShaderNodeSwitch> pick = make<VisualShaderNodeSwitch>();
	s->add_node(1, pick, Vector2(), 3);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 3, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 0), OK);
	// Unconnected ports become variables filled from the defaults, here with five decimals, which
	// is just enough to show the tolerance of 0.00001. The connected port 0 of the switch gets no
	// variable and reads n_out2p0 directly. The vec3 is declared on a line of its own because it
	// is assigned inside the branches.
	EXPECT_EQ(fragment_body(code(s)),
			"// Compare:2\n"
			"\tfloat n_in2p0 = 0.00000;\n"
			"\tfloat n_in2p1 = 0.00000;\n"
			"\tfloat n_in2p2 = 0.00001;\n"
			"\tbool n_out2p0 = (abs(n_in2p0 - n_in2p1) < n_in2p2);\n" // no blank line: the code has no newline
			"// VectorSwitch:3\n"
			"\tvec3 n_in3p1 = vec3(1.00000, 1.00000, 1.00000);\n"
			"\tvec3 n_in3p2 = vec3(0.00000, 0.00000, 0.00000);\n"
			"\tvec3 n_out3p0;\n"
			"\tif(n_out2p0)\n\t{\n\t\tn_out3p0 = n_in3p1;\n\t}\n\telse\n\t{\n\t\tn_out3p0 = n_in3p2;\n\t}\n\n"
			"// Output:0\n\tALBEDO = n_out3p0;\n\n");
}

// The generator has to bridge two type differences here. A vector drives a boolean through
// all(bvec3()), so a normal of (0, 0, 1) counts as false, and the scalar result is widened with
// vec3() for ALBEDO.
TEST_F(VisualShaderCatalogueTest, VectorIntoTheSwitchsBooleanPort) {
	const Ref<VisualShader> s = shader();
	s->add_node(1, input("normal"), Vector2(), 2);
	const Ref<VisualShaderNodeScalarSwitch> pick = make<VisualShaderNodeScalarSwitch>();
	s->add_node(1, pick, Vector2(), 3);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 3, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 0), OK);
	EXPECT_EQ(fragment_body(code(s)),
			"// Input:2\n\tvec3 n_out2p0 = NORMAL;\n\n"
			"// ScalarSwitch:3\n"
			"\tfloat n_in3p1 = 1.00000;\n"
			"\tfloat n_in3p2 = 0.00000;\n"
			"\tfloat n_out3p0;\n"
			"\tif(all(bvec3(n_out2p0)))\n\t{\n\t\tn_out3p0 = n_in3p1;\n\t}\n\telse\n\t{\n\t\tn_out3p0 = n_in3p2;\n\t}\n\n"
			"// Output:0\n\tALBEDO = vec3(n_out3p0);\n\n");
}

TEST_F(VisualShaderCatalogueTest, FresnelReadsItsInvertPort) {
	const Ref<VisualShader> s = shader();
	const Ref<VisualShaderNodeFresnel> fresnel = make<VisualShaderNodeFresnel>();
	// Ports 0 and 1 have no stored default; when they are not connected, the code reads NORMAL and
	// VIEW. The stored ones are the invert flag on port 2 and the power on port 3.
	EXPECT_TRUE(same(fresnel->get_default_input_values(), array_of({ 2, false, 3, 1.0 })));
	s->add_node(1, fresnel, Vector2(), 2);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 1), OK); // into ALPHA
	// There is no variable for port 2, because an unconnected flag is settled while the code is
	// written. With a dot product of 0.25 and a power of 1, this form gives 0.75; the inverted
	// form below drops the "1.0 - " and gives 0.25.
	EXPECT_EQ(fragment_body(code(s)),
			"// Fresnel:2\n"
			"\tfloat n_in2p3 = 1.00000;\n"
			"\tfloat n_out2p0 = pow(1.0 - clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3);\n\n"
			"// Output:0\n\tALPHA = n_out2p0;\n\n");

	fresnel->set_input_port_default_value(2, true);
	EXPECT_NE(code(s).find("\tfloat n_out2p0 = pow(clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3);\n"),
			std::string::npos);

	// Connected, the shader chooses, whatever the stored default says.
	s->add_node(1, make<VisualShaderNodeBooleanConstant>(), Vector2(), 3);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 2, 2), OK);
	EXPECT_NE(code(s).find("\tfloat n_out2p0 = n_out3p0 ? (pow(clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3)) : "
						   "(pow(1.0 - clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3));\n"),
			std::string::npos)
			<< code(s);

	// Only the normal connected, then only the view.
	s->disconnect_nodes(1, 3, 0, 2, 2);
	fresnel->set_input_port_default_value(2, false);
	s->add_node(1, input("normal"), Vector2(), 4);
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 2, 0), OK);
	EXPECT_NE(code(s).find("dot(n_out4p0, VIEW)"), std::string::npos);
	s->disconnect_nodes(1, 4, 0, 2, 0);
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 2, 1), OK);
	EXPECT_NE(code(s).find("dot(NORMAL, n_out4p0)"), std::string::npos);

	// The hint marks the two ports that fall back to a built-in. Port 2 alone asks for no input
	// variable, and the unknown port -1 answers like an ordinary one.
	for (int port : { -1, 0, 1, 2, 3 }) {
		EXPECT_EQ(text(fresnel->get_input_port_default_hint(port)), port == 0 || port == 1 ? "default" : "") << port;
		EXPECT_EQ(fresnel->is_generate_input_var(port), port != 2) << port;
	}
}

// Each node gets settings that differ from a fresh one, so a property lost on the way through the
// file changes the generated text.
TEST_F(VisualShaderCatalogueTest, CatalogueNodesLoadFromTheirTextForm) {
	const Ref<VisualShader> s = shader();
	const Ref<VisualShaderNodeVectorFunc> hsv = make<VisualShaderNodeVectorFunc>();
	hsv->set_function(4);
	const Ref<VisualShaderNodeScalarOp> op = make<VisualShaderNodeScalarOp>();
	op->set_operator(5);
	op->set_input_port_default_value(1, 2.0);
	const Ref<VisualShaderNodeTransformConstant> xf = make<VisualShaderNodeTransformConstant>();
	xf->set_constant(Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(1, 2, 3)));
	const Ref<VisualShaderNodeTransformVecMult> mult = make<VisualShaderNodeTransformVecMult>();
	mult->set_operator(2);
	s->add_node(1, hsv, Vector2(), 2);
	s->add_node(1, op, Vector2(), 3);
	s->add_node(1, xf, Vector2(), 4);
	s->add_node(1, mult, Vector2(), 5);
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 5, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 5, 1), OK);
	ASSERT_EQ(s->connect_nodes(1, 5, 0, 0, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 1), OK);
	// Taken before saving, so the comparison does not depend on anything that saving might change
	// in the shader. One comparison covers settings, defaults and connections together.
	const std::string generated = code(s);
	ASSERT_EQ(ResourceSaver::save("res://catalogue.tres", s), OK);
	const Ref<VisualShader> back = ResourceLoader::load("res://catalogue.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(code(back), generated);
	const Ref<VisualShaderNodeVectorFunc> hsv_back = back->get_node(1, 2);
	ASSERT_TRUE(hsv_back.is_valid());
	// Function 4 needs its separate declaration after loading too, so the flag has to be restored
	// along with the function.
	EXPECT_FALSE(hsv_back->get_inline_output_declarations());
	// The output is declared before the opening brace, as it must outlive the block for the node
	// that reads it. The block's local c reads the variable of the unconnected input.
	EXPECT_NE(generated.find("\tvec3 n_out2p0;\n\t{\n\t\tvec3 c = n_in2p0;\n"),
			std::string::npos)
			<< generated;
}

} // namespace
