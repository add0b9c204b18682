// The built-in function node: its catalogue, ports and paths, the numeric functions
// against python3's math, struct and a PCG32 written in Python, and the object, type,
// text and serialisation functions with their failures.

#include <cstdlib>
#include <sstream>

#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/math/math_funcs.h"
#include "core/math/transform_2d.h"
#include "core/message_queue.h"
#include "core/node_path.h"
#include "core/project_settings.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/zvscript/zvscript.h"
#include "tests/core/os/temp_dir.h"
#include "tests/modules/visual_script/visual_script_flow_graph.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"

using namespace visual_script_test;

namespace {

typedef VisualScriptBuiltinFunc VSB;

// Counts how often a signal reaches it. The method is bound by name because connect() looks its
// target up through ClassDB, so the class must be registered before a test connects to it.
class VisualScriptBuiltinWatch : public Reference {
	ZARVO_CLASS(VisualScriptBuiltinWatch, Reference);

public:
	int count = 0;
	void changed() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("changed", &VisualScriptBuiltinWatch::changed); }
};

// One evaluation as the caller sees it: the result slot, the failure record and text.
struct Evaluated {
	Variant value;
	Variant::CallError error;
	// Filled by some failures only: a bad type number in TYPE_CONVERT puts its message here, while
	// TEXT_ORD leaves this empty and puts its message in the value slot.
	String text;
};

// The result slot starts as a marker, so an untouched result shows.
const char *const UNTOUCHED = "untouched";

// Calls the static evaluate() directly, without a node or a graph. All values are in the vector
// before any address is taken, so the pointers stay valid during the call. evaluate() gets no
// argument count, so the list must hold as many values as the function reads.
Evaluated eval(VSB::BuiltinFunc p_func, std::initializer_list<Variant> p_args) {
	std::vector<Variant> args(p_args);
	std::vector<const Variant *> pointers;
	for (const Variant &v : args) {
		pointers.push_back(&v);
	}
	Evaluated e;
	e.value = UNTOUCHED;
	VSB::evaluate(p_func, pointers.data(), &e.value, e.error, e.text);
	return e;
}

// The type is tested first because converting to String would also give text for other types. A
// function that leaves the slot alone passes; one that writes a default or an error message does
// not.
bool untouched(const Evaluated &p_e) {
	return p_e.value.get_type() == Variant::STRING && String(p_e.value) == UNTOUCHED;
}

// The index counts from zero, so the first port is 0, although the text shown to a user counts
// from one. The three fields are checked without stopping, so one failing case shows the whole
// record.
void expect_invalid(const Evaluated &p_e, int p_index, Variant::Type p_expected, const std::string &p_what) {
	EXPECT_EQ(p_e.error.error, Variant::CallError::CALL_INVALID_ARGUMENT) << p_what;
	EXPECT_EQ(p_e.error.detail, p_index) << p_what;
	EXPECT_EQ(p_e.error.expected_type, p_expected) << p_what;
}

class VisualScriptBuiltinFuncTest : public VisualScriptFixture {
protected:
	// Class registration lasts for the whole process, not for one suite. Each class is looked up
	// first because another suite in the same binary may have registered it already.
	static void SetUpTestSuite() {
		register_classes();
		if (!ClassDB::class_exists("VisualScriptBuiltinFunc")) {
			ClassDB::register_class<VisualScriptBuiltinFunc>();
		}
		if (!ClassDB::class_exists("VisualScriptReturn")) {
			ClassDB::register_class<VisualScriptReturn>();
		}
		if (!ClassDB::class_exists("VisualScriptTestRunNode")) {
			ClassDB::register_class<VisualScriptTestRunNode>();
		}
		if (!ClassDB::class_exists("VisualScriptBuiltinWatch")) {
			ClassDB::register_class<VisualScriptBuiltinWatch>();
		}
		// The reference classes register on first use: done here, outside the tests' counts.
		make<WeakRef>();
		make<FuncRef>();
	}

	// These three pointers are set only when the fixture itself created the singleton. A null
	// pointer after SetUp means that it already existed, and TearDown must then leave it alone.
	VisualScriptLanguage *language = nullptr;
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;

	void SetUp() override {
		if (!VisualScriptLanguage::get_singleton()) {
			language = new_object<VisualScriptLanguage>();
		}
		if (!ProjectSettings::get_singleton()) {
			settings = new_object<ProjectSettings>();
		}
		if (!MessageQueue::get_singleton()) {
			queue = new_object<MessageQueue>();
		}
	}
	// Frees in the reverse order of creation. The queue is flushed first, so that calls still
	// waiting in it run while the settings and the language exist.
	void TearDown() override {
		if (queue) {
			queue->flush();
			free_object(queue);
		}
		if (settings) {
			free_object(settings);
		}
		if (language) {
			free_object(language);
		}
	}

	// Makes a node and selects its function at once. The ports_changed signal of this first
	// set_func goes unheard, because a caller can connect only after the node is returned.
	static Ref<VSB> node(VSB::BuiltinFunc p_func) {
		Ref<VSB> n = make<VSB>();
		n->set_func(p_func);
		return n;
	}
};

// ---- The catalogue ----

TEST_F(VisualScriptBuiltinFuncTest, CatalogueGivesPortsCaptionsAndTheHint) {
	// Creates the node through its registered class name, as a loader or editor would, and the Ref
	// then takes over the raw pointer. A node on which set_func was never called is a sine.
	Object *by_name = ClassDB::instance("VisualScriptBuiltinFunc");
	ASSERT_NE(by_name, nullptr);
	Ref<VSB> made = Ref<VSB>(Object::cast_to<VSB>(by_name));
	EXPECT_EQ(made->get_func(), VSB::MATH_SIN);
	EXPECT_EQ(text(made->get_caption()), "sin");
	EXPECT_EQ(text(made->get_category()), "functions");
	EXPECT_EQ(text(made->get_input_value_port_info(3).name), "s"); // any index answers "s"

	Ref<VSB> print = node(VSB::TEXT_PRINT);
	EXPECT_TRUE(print->has_input_sequence_port());
	EXPECT_EQ(print->get_output_sequence_port_count(), 1);
	EXPECT_EQ(print->get_input_value_port_count(), 1);
	EXPECT_EQ(text(print->get_input_value_port_info(0).name), "value");
	EXPECT_EQ(print->get_output_value_port_count(), 0);
	// With no value ports at all, asking for port 0 still answers, with a NIL type.
	Ref<VSB> randomize = node(VSB::MATH_RANDOMIZE);
	EXPECT_EQ(randomize->get_output_sequence_port_count(), 1);
	EXPECT_EQ(randomize->get_input_value_port_count(), 0);
	EXPECT_EQ(randomize->get_input_value_port_info(0).type, Variant::NIL);
	EXPECT_EQ(randomize->get_output_value_port_count(), 0);
	// The one function checked here with two outputs: the random number on port 0 and the
	// following seed on port 1. The graph test further down checks that the values arrive in that
	// order.
	Ref<VSB> seed = node(VSB::MATH_RANDSEED);
	EXPECT_FALSE(seed->has_input_sequence_port());
	EXPECT_EQ(seed->get_input_value_port_info(0).type, Variant::INT);
	EXPECT_EQ(seed->get_output_value_port_count(), 2);
	EXPECT_EQ(text(seed->get_output_value_port_info(0).name), "rnd");
	EXPECT_EQ(text(seed->get_output_value_port_info(1).name), "seed");
	EXPECT_EQ(seed->get_output_value_port_info(1).type, Variant::INT);
	Ref<VSB> lerp = node(VSB::MATH_LERP);
	EXPECT_EQ(text(lerp->get_input_value_port_info(5).name), "weight");
	EXPECT_EQ(node(VSB::TYPE_CONVERT)->get_input_value_port_info(1).type, Variant::STRING);
	EXPECT_EQ(node(VSB::LOGIC_MAX)->get_output_value_port_info(0).type, Variant::NIL);
	EXPECT_EQ(node(VSB::COLORN)->get_output_value_port_info(0).type, Variant::COLOR);

	// Each true adds one. Functions with a sequence port are run by the flow, the others when
	// their value is needed, so a new function that needs the flow must also raise this total.
	int sequenced = 0;
	for (int i = 0; i < VSB::FUNC_MAX; i++) {
		sequenced += node(VSB::BuiltinFunc(i))->has_input_sequence_port();
	}
	EXPECT_EQ(sequenced, 4);

	List<PropertyInfo> list;
	made->get_property_list(&list);
	PropertyInfo function;
	// The hint string lists the function names separated by commas, in the order of the enum
	// values, so the position of a name is the number stored for it. Here "ord" at position 67
	// agrees with the constant TEXT_ORD, and the list size 68 agrees with FUNC_MAX. Inserting a
	// name in the middle would shift every later number.
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "function") {
			function = E->get();
		}
	}
	EXPECT_EQ(function.hint, PROPERTY_HINT_ENUM);
	const Vector<String> names = function.hint_string.split(",");
	ASSERT_EQ(names.size(), 68);
	EXPECT_EQ(text(names[32]), "randi");
	EXPECT_EQ(text(names[67]), "ord");
	EXPECT_EQ(text(names[21]), "is_nan");
	EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptBuiltinFunc", "TEXT_ORD"), 67);
	EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptBuiltinFunc", "FUNC_MAX"), 68);
}

TEST_F(VisualScriptBuiltinFuncTest, SetFuncAlwaysAnnouncesAndRefusesValuesOutsideTheCatalogue) {
	Ref<VSB> n = node(VSB::MATH_COS);
	Ref<VisualScriptBuiltinWatch> w = make<VisualScriptBuiltinWatch>();
	n->connect("ports_changed", w.ptr(), "changed");
	// Selects the function that is already set: the signal is still emitted, so listeners cannot
	// take it as proof of a change.
	n->set_func(VSB::MATH_COS);
	EXPECT_EQ(w->count, 1);
	ReportCapture capture;
	// FUNC_MAX is 68, the first value past the end, and -1 lies just below the start. Each call is
	// reported, keeps the cosine and emits nothing, so the count stays at 1.
	n->set_func(68);
	n->set_func(-1);
	EXPECT_EQ(n->get_func(), VSB::MATH_COS);
	EXPECT_EQ(w->count, 1);
	ASSERT_EQ(capture.count(), 2);
	EXPECT_NE(capture.reports[0].condition.find("p_which"), std::string::npos);
	EXPECT_NE(capture.reports[0].condition.find("FUNC_MAX"), std::string::npos);
	// The static lookups also accept the end marker and answer with zero arguments and an empty
	// name instead of reading past their tables.
	EXPECT_EQ(VSB::get_function_argument_count(VSB::FUNC_MAX), 0);
	EXPECT_EQ(text(VSB::get_func_name(VSB::FUNC_MAX)), "");
}

TEST_F(VisualScriptBuiltinFuncTest, PathsComeInValueOrderWithFourBesideTheirKin) {
	VisualScriptLanguage *lang = VisualScriptLanguage::get_singleton();
	// The language may be a singleton that outlives this test and has its nodes registered
	// already, or a new one made by SetUp with none. Looking for one path tells the two apart.
	if (!lang->has_register_func("functions/built_in/sin")) {
		register_builtin_function_nodes();
	}
	// The registry returns a creator function, which is then called with the path. The path ending
	// in "random" makes the ranged function with the ports "from" and "to", not the plain
	// generator.
	Ref<VisualScriptNode> random = lang->get_register_func("functions/built_in/random")("functions/built_in/random");
	Ref<VSB> r = Ref<VSB>(Object::cast_to<VSB>(random.ptr()));
	ASSERT_TRUE(r.is_valid());
	EXPECT_EQ(r->get_func(), VSB::MATH_RANDOM);
	EXPECT_EQ(text(r->get_input_value_port_info(0).name), "from");
	EXPECT_EQ(text(r->get_input_value_port_info(1).name), "to");
	// Each pair is a path ending and the caption of the node it creates. Five differ, so a path
	// cannot be built from a caption; "ord" is the plain case where both agree. Paths and captions
	// have to be kept as two separate sets of names.
	const char *const renamed[][2] = { { "isnan", "is_nan" }, { "isinf", "is_inf" }, { "rand", "randi" },
		{ "random", "rand_range" }, { "randseed", "rand_seed" }, { "ord", "ord" } };
	for (const auto &pair : renamed) {
		const String path = String("functions/built_in/") + pair[0];
		ASSERT_TRUE(lang->has_register_func(path)) << pair[0];
		EXPECT_EQ(text(lang->get_register_func(path)(path)->get_caption()), pair[1]);
	}
	EXPECT_EQ(text(VSB::get_func_path(VSB::MATH_POSMOD)), "functions/built_in/posmod");
	// The creators ignore the path they are given.
	EXPECT_EQ(text(lang->get_register_func("functions/built_in/sin")("functions/built_in/cos")->get_caption()), "sin");
}

TEST_F(VisualScriptBuiltinFuncTest, AnInstanceKeepsTheFunctionItWasMadeWith) {
	FlowGraph g;
	Ref<VSB> f = node(VSB::MATH_SQRT);
	const int fn = g.add(f);
	Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
	ret->set_enable_return_value(true);
	const int r = g.add(ret);
	g.seq(1, 0, r);
	// The constant 16 feeds the square root, whose result feeds the return node. The function node
	// is linked by data alone and is evaluated when the return needs its input.
	g.data(g.constant(16), 0, fn, 0);
	g.data(fn, 0, r, 0);
	Ref<Reference> owner = make<Reference>();
	owner->set_script(RefPtr::share(g.script.ptr()));
	// The owner already has its script instance, so this changes the node resource but not the
	// running copy. The call must still give sqrt(16) = 4; a step that looked the function up in
	// the node would give exp(16), about 8.9 million.
	f->set_func(VSB::MATH_EXP);
	Variant::CallError error;
	EXPECT_EQ(double(owner->get_script_instance()->call("run", nullptr, 0, error)), 4.0);
	// Drops the script instance while the graph and its nodes still exist.
	owner->set_script(RefPtr());
}

// ---- Numeric functions against python3 ----

struct NumericCase {
	VSB::BuiltinFunc func;
	// The Variant type of each argument matters. Whole numbers take the integer path of abs, sign,
	// min, max and clamp, and a single REAL among them moves the call to single precision: max(3,
	// 7) gives an INT, max(3, 2.5) a REAL.
	std::vector<Variant> args;
};

// "i:<int>", "d:<bits of the double>", "v:<bits>,<bits>" of a Vector2's floats widened,
// "b:0/1", or "err:<index>:<type>".
std::string encoded(const Evaluated &p_e) {
	// A failure is encoded by argument index and expected type, whatever the value slot holds.
	// Type number 3 is REAL, so sqrt(true) gives "err:0:3" on both sides.
	if (p_e.error.error != Variant::CallError::CALL_OK) {
		return "err:" + std::to_string(p_e.error.detail) + ":" + std::to_string(int(p_e.error.expected_type));
	}
	// Writes the 64 bits of the double as a signed integer, as the Python side does with struct,
	// so 1.0 becomes 4607182418800017408. Comparing bits shows a difference in the last place and
	// tells -0.0 from 0.0, which printed decimals or an equality test could hide.
	auto bits = [](double p_d) {
		int64_t b;
		memcpy(&b, &p_d, sizeof(b));
		return std::to_string(b);
	};
	switch (p_e.value.get_type()) {
		case Variant::INT:
			return "i:" + std::to_string(int64_t(p_e.value));
		case Variant::REAL:
			return "d:" + bits(double(p_e.value));
		case Variant::BOOL:
			return std::string("b:") + (bool(p_e.value) ? "1" : "0");
		case Variant::VECTOR2: {
			const Vector2 v = p_e.value;
			return "v:" + bits(double(v.x)) + "," + bits(double(v.y));
		}
		// The pair from rand_seed: the number first, then the next seed, both as signed integers.
		case Variant::ARRAY: {
			const Array a = p_e.value;
			return "a:" + std::to_string(int64_t(a[0])) + "," + std::to_string(int64_t(a[1]));
		}
		// No Python result is encoded like this, so an unexpected type fails the comparison
		// instead of slipping through.
		default:
			return "?";
	}
}

// Integers stay integers, so that Python takes the same branch as the engine. Other numbers are
// written in hexadecimal, which is exact: 0.5 becomes 0x1p-1, and 33.3 arrives with the same bits.
// fromhex also reads the "inf" that this format gives for infinity.
std::string python_literal(const Variant &p_value) {
	if (p_value.get_type() == Variant::INT) {
		return std::to_string(int64_t(p_value));
	}
	char buf[64];
	snprintf(buf, sizeof(buf), "float.fromhex('%a')", double(p_value));
	return buf;
}

// The same functions written from their definitions in Python, printing one encoded
// result per case.
const char *const PYTHON_FUNCTIONS = R"PY(
import math, struct
def bits(d): return str(struct.unpack('<q', struct.pack('<d', d))[0])
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def enc(v):
    if isinstance(v, bool): return 'b:' + ('1' if v else '0')
    if isinstance(v, int): return 'i:' + str(v)
    if isinstance(v, tuple) and v[0] == 'vec': return 'v:' + bits(f32(v[1])) + ',' + bits(f32(v[2]))
    if isinstance(v, list): return 'a:' + str(v[0]) + ',' + str(v[1])
    if isinstance(v, str): return v
    return 'd:' + bits(v)
def numeric(args):
    for i, a in enumerate(args):
        if not isinstance(a, (int, float)) or isinstance(a, bool): return 'err:%d:3' % i
    return None
M64 = (1 << 64) - 1
MULT = 6364136223846793005
class PCG32:
    def seed(self, s):
        self.inc = (1442695040888963407 * 2 + 1) & M64
        self.state = ((s + self.inc) * MULT + self.inc) & M64
    def rand(self):
        old = self.state
        self.state = (old * MULT + (self.inc | 1)) & M64
        return output(old)
def output(s):
    x = (((s >> 18) ^ s) >> 27) & 0xFFFFFFFF
    rot = s >> 59
    return ((x >> rot) | (x << ((32 - rot) & 31))) & 0xFFFFFFFF
def signed(v, n):
    return v - (1 << n) if v >= (1 << (n - 1)) else v
gen = PCG32()
def fposmod(a, b):
    v = math.fmod(a, b)
    if (v < 0 and b > 0) or (v > 0 and b < 0): v += b
    return v + 0.0
def smoothstep(a, b, w):
    if a == b or abs(a - b) < max(0.00001, abs(a) * 0.00001): return a
    s = min(max((w - a) / (b - a), 0.0), 1.0)
    return (3.0 - (s + s)) * (s * s)
def move_toward(a, b, d):
    dist = b - a
    return b if d >= abs(dist) else a + d * (-1.0 if dist < 0 else 1.0)
def dectime(v, amount, step):
    g = -1.0 if v < 0 else 1.0
    r = abs(v) - step * amount
    return r * g if r >= 0 else 0.0 * g
def rem(a, b):
    r = abs(a) % abs(b)
    return r if a >= 0 else -r
def wrapi(v, lo, hi):
    v, lo, hi = int(v), int(lo), int(hi)
    rng = hi - lo
    if rng == 0: return lo
    return lo + rem(rem(v - lo, rng) + rng, rng)
def posmod(a, b):
    return a % b
def rand_seed(s):
    k = 0x280af6fdeecf029f
    s = ((s + k) * MULT + k) & M64
    return [signed(output(s), 32), signed(s, 64)]
def single_minmax(name, args):
    if all(isinstance(a, int) for a in args):
        if name == 'max': return max(args[0], args[1]) if args[0] < args[1] else args[0]
        if name == 'min': return args[1] if args[0] > args[1] else args[0]
        if name == 'abs': return abs(args[0])
        if name == 'sign': return (args[0] > 0) - (args[0] < 0)
        return args[1] if args[0] < args[1] else (args[2] if args[0] > args[2] else args[0])
    e = numeric(args)
    if e: return e
    a = [f32(x) for x in args]
    if name == 'max': return a[0] if a[0] > a[1] else a[1]
    if name == 'min': return a[0] if a[0] < a[1] else a[1]
    if name == 'abs': return abs(a[0])
    if name == 'sign': return -1.0 if a[0] < 0 else (1.0 if a[0] > 0 else 0.0)
    return a[1] if a[1] > a[0] else (a[2] if a[2] < a[0] else a[0])
def run(name, args):
    if name in ('max', 'min', 'clamp', 'abs', 'sign'): return single_minmax(name, args)
    e = numeric(args)
    if e: return e
    if name == 'seed': gen.seed(int(args[0]) & M64); return 'none'
    if name not in ('posmod', 'wrapi', 'nearest_po2', 'rand_seed'): args = [float(a) for a in args]
    if name == 'randi': return gen.rand()
    if name == 'randf': return f32(float(gen.rand())) * 2.0 ** -32
    if name == 'rand_seed': return rand_seed(int(args[0]) & M64)
    if name == 'deg2rad': return args[0] * math.pi / 180
    if name == 'rad2deg': return args[0] * 180 / math.pi
    if name == 'linear2db': return math.log(args[0]) * 8.685889638065037
    if name == 'db2linear': return math.exp(args[0] * 0.11512925464970228)
    if name == 'fposmod': return fposmod(*args)
    if name == 'posmod': return posmod(int(args[0]), int(args[1]))
    if name == 'wrapi': return wrapi(*args)
    if name == 'dectime': return dectime(*args)
    if name == 'move_toward': return move_toward(*args)
    if name == 'smoothstep': return smoothstep(*args)
    if name == 'lerp': return args[0] + args[2] * (args[1] - args[0])
    if name == 'lerp_angle':
        d = math.fmod(args[1] - args[0], math.tau)
        return args[0] + (math.fmod(2 * d, math.tau) - d) * args[2]
    if name == 'polar2cartesian': return ('vec', args[0] * math.cos(args[1]), args[0] * math.sin(args[1]))
    if name == 'cartesian2polar': return ('vec', math.sqrt(args[0] * args[0] + args[1] * args[1]), math.atan2(args[1], args[0]))
    if name == 'nearest_po2':
        v = int(args[0]) & 0xFFFFFFFF
        if v == 0: return 0
        p = 1 << (v - 1).bit_length()
        return p if p < (1 << 32) else 0
    if name == 'is_inf': return math.isinf(args[0])
    if name == 'is_nan': return math.isnan(args[0])
    if name == 'atan2': return math.atan2(args[0], args[1])
    return getattr(math, name)(*[float(a) for a in args])
for name, args in CASES:
    print(enc(run(name, args)))
)PY";

// Writes the cases into a Python program, runs it once and compares its output line by line. Order
// matters at the end of the list: the seed case sets the generator that the four following draws
// use, on both sides. The Python dispatcher sends a name it does not know to its math module, so a
// case for another function needs a branch there unless math has the same function with the same
// result type.
TEST_F(VisualScriptBuiltinFuncTest, NumericFunctionsMatchPythonBitForBit) {
	const double inf = INFINITY;
	// Some results by hand. Wrapping 7 into 0..5 gives ((7 % 5) + 5) % 5 = 2, and -1 gives (-1 +
	// 5) % 5 = 4. Smoothstep from 100000 to 100000.5 returns its first bound, because the gap of
	// 0.5 is below the relative tolerance of 1. The nearest power of two for 1025 is 2048; for
	// 2147483649 it would be 2 to the power 32, which does not fit 32 bits and becomes 0. The
	// range_lerp case stops at its text argument, index 2, before any arithmetic.
	const std::vector<NumericCase> cases = {
		{ VSB::MATH_DEG2RAD, { 180 } },
		{ VSB::MATH_DEG2RAD, { 33.3 } },
		{ VSB::MATH_RAD2DEG, { 1.25 } },
		{ VSB::MATH_WRAP, { 7, 0, 5 } },
		{ VSB::MATH_WRAP, { -1, 0, 5 } },
		{ VSB::MATH_WRAP, { 3, 2, 2 } },
		{ VSB::MATH_WRAP, { 2.9, 0, 5 } },
		{ VSB::MATH_WRAP, { -17, -3, 4 } },
		{ VSB::MATH_FPOSMOD, { -1, 3 } },
		{ VSB::MATH_FPOSMOD, { -3, 3 } },
		{ VSB::MATH_FPOSMOD, { 1, -3 } },
		{ VSB::MATH_FPOSMOD, { -7.25, 2.5 } },
		{ VSB::MATH_POSMOD, { -1, 3 } },
		{ VSB::MATH_POSMOD, { 1, -3 } },
		{ VSB::MATH_POSMOD, { -3, 3 } },
		{ VSB::MATH_POSMOD, { -17, -5 } },
		{ VSB::MATH_DECTIME, { -5, 1, 2 } },
		{ VSB::MATH_DECTIME, { 1, 1, 2 } },
		{ VSB::MATH_DECTIME, { 10.5, 0.5, 3 } },
		{ VSB::MATH_MOVE_TOWARD, { 0, 10, 3 } },
		{ VSB::MATH_MOVE_TOWARD, { 0, 10, 20 } },
		{ VSB::MATH_MOVE_TOWARD, { 10, 0, 3 } },
		{ VSB::MATH_MOVE_TOWARD, { 1.5, -2.25, 0.5 } },
		{ VSB::MATH_SMOOTHSTEP, { 0, 1, 0.5 } },
		{ VSB::MATH_SMOOTHSTEP, { 1, 1, 7 } },
		{ VSB::MATH_SMOOTHSTEP, { 0, 1, 2 } },
		{ VSB::MATH_SMOOTHSTEP, { 0.2, 1.7, 0.9 } },
		{ VSB::MATH_SMOOTHSTEP, { 100000, 100000.5, 3 } },
		{ VSB::MATH_LINEAR2DB, { 1 } },
		{ VSB::MATH_LINEAR2DB, { 0.5 } },
		{ VSB::MATH_DB2LINEAR, { 0 } },
		{ VSB::MATH_DB2LINEAR, { -6.5 } },
		{ VSB::MATH_LERP, { 2, 7, 0.3 } },
		{ VSB::MATH_LERP_ANGLE, { 0, 4.71238898038469, 0.5 } },
		{ VSB::MATH_POLAR2CARTESIAN, { 2, 0.7 } },
		{ VSB::MATH_CARTESIAN2POLAR, { 3, -4 } },
		{ VSB::MATH_SIN, { 0.5 } },
		{ VSB::MATH_ATAN2, { 1, -2 } },
		{ VSB::MATH_POW, { 2, 0.5 } },
		{ VSB::MATH_FMOD, { 5.5, 2 } },
		{ VSB::MATH_ISINF, { inf } },
		{ VSB::MATH_ISINF, { 1e308 } },
		{ VSB::MATH_ISNAN, { 1.0 } },
		{ VSB::LOGIC_NEAREST_PO2, { 0 } },
		{ VSB::LOGIC_NEAREST_PO2, { 3 } },
		{ VSB::LOGIC_NEAREST_PO2, { 1025 } },
		{ VSB::LOGIC_NEAREST_PO2, { int64_t(2147483649LL) } },
		{ VSB::LOGIC_NEAREST_PO2, { -1 } },
		{ VSB::MATH_ABS, { -0.1 } },
		{ VSB::MATH_ABS, { -5 } },
		{ VSB::MATH_SIGN, { -2.5 } },
		{ VSB::MATH_SIGN, { -7 } },
		{ VSB::LOGIC_MAX, { 3, 7 } },
		{ VSB::LOGIC_MAX, { 3, 2.5 } },
		{ VSB::LOGIC_MIN, { 1.1, 2 } },
		{ VSB::LOGIC_CLAMP, { 5, 0, 3.3 } },
		{ VSB::LOGIC_CLAMP, { 5, 0, 3 } },
		{ VSB::LOGIC_MAX, { 1, "a" } },
		{ VSB::LOGIC_MIN, { "a", 1 } },
		{ VSB::MATH_SQRT, { true } },
		{ VSB::MATH_RANGE_LERP, { 1, 2, "x", 4, 5 } },
		{ VSB::MATH_SEED, { 12345 } },
		{ VSB::MATH_RAND, {} },
		{ VSB::MATH_RAND, {} },
		{ VSB::MATH_RANDF, {} },
		{ VSB::MATH_RANDF, {} },
		{ VSB::MATH_RANDSEED, { 42 } },
		{ VSB::MATH_RANDSEED, { -9 } },
	};

	std::ostringstream program;
	program << "CASES = [\n";
	std::vector<std::string> ours;
	for (const NumericCase &c : cases) {
		// The function's own name goes into the program, and the Python side dispatches on it.
		// Renaming a function therefore means renaming its branch there.
		program << "  ('" << text(VSB::get_func_name(c.func)) << "', [";
		std::vector<const Variant *> pointers;
		for (const Variant &a : c.args) {
			if (a.get_type() == Variant::STRING) {
				// Text is quoted without escaping, so a string argument in the table must not
				// contain a quote or a backslash.
				program << "'" << text(String(a)) << "', ";
			} else if (a.get_type() == Variant::BOOL) {
				// Python counts True as an integer, so its number check excludes booleans
				// explicitly. Writing 1 here would turn a refusal into a valid call.
				program << (bool(a) ? "True" : "False") << ", ";
			} else {
				program << python_literal(a) << ", ";
			}
			pointers.push_back(&a);
		}
		program << "]),\n";
		Evaluated e;
		VSB::evaluate(c.func, pointers.data(), &e.value, e.error, e.text);
		// Seeding gives no value, so there is nothing to encode; the Python side prints the same
		// word, which keeps the two lists in step.
		ours.push_back(c.func == VSB::MATH_SEED ? "none" : encoded(e));
	}
	// The case list comes first because the loop at the end of the Python text reads it as soon as
	// it runs.
	program << "]\n"
			<< PYTHON_FUNCTIONS;

	TempDir dir;
	dir.write("builtin.py", program.str());
	const std::string command = "/usr/bin/python3 '" + (dir / "builtin.py") + "' > '" + (dir / "builtin.out") + "'";
	// Stops the test when Python fails, since comparing against partial output would bury the
	// cause under mismatches. The whole program is printed so that it can be run by hand.
	ASSERT_EQ(system(command.c_str()), 0) << program.str();
	std::istringstream expected(dir.read("builtin.out"));
	for (size_t i = 0; i < cases.size(); i++) {
		// Declared inside the loop, so a missing output line compares as empty and fails instead
		// of repeating the line before it.
		std::string line;
		std::getline(expected, line);
		EXPECT_EQ(ours[i], line) << text(VSB::get_func_name(cases[i].func)) << " case " << i;
	}
	// The single-precision absolute value spelled out.
	EXPECT_EQ(double(eval(VSB::MATH_ABS, { -0.1 }).value), 0.10000000149011612);
}

TEST_F(VisualScriptBuiltinFuncTest, ArgumentsAreCheckedInPortOrderBeforeAnythingIsComputed) {
	for (int i = 0; i < VSB::FUNC_MAX; i++) {
		const VSB::BuiltinFunc f = VSB::BuiltinFunc(i);
		// The functions that accept only numbers lie in two stretches of the enum, with the
		// object, type and text functions outside them. A numeric function added elsewhere would
		// go unchecked until this condition covers it.
		const bool numeric = i <= VSB::LOGIC_NEAREST_PO2 || (i >= VSB::MATH_SMOOTHSTEP && i <= VSB::MATH_LERP_ANGLE);
		const int count = VSB::get_function_argument_count(f);
		// Functions without arguments, such as the random draws, have no port that could fail.
		if (!numeric || count == 0) {
			continue;
		}
		// A BOOL in the first port fails there, with any other ports still valid numbers.
		std::vector<Variant> args(count, Variant(1));
		args[0] = true;
		std::vector<const Variant *> pointers;
		for (const Variant &a : args) {
			pointers.push_back(&a);
		}
		Evaluated e;
		e.value = UNTOUCHED;
		VSB::evaluate(f, pointers.data(), &e.value, e.error, e.text);
		expect_invalid(e, 0, Variant::REAL, text(VSB::get_func_name(f)));
		EXPECT_TRUE(untouched(e)) << text(VSB::get_func_name(f));
	}
	expect_invalid(eval(VSB::MATH_ABS, { "x" }), 0, Variant::REAL, "abs");
	// The seed port is shown as INT, yet a refusal names REAL as the expected type: the check
	// accepts both number types and reports the wider one.
	expect_invalid(eval(VSB::MATH_RANDSEED, { "1" }), 0, Variant::REAL, "rand_seed");
	// Nothing is touched for a function outside the catalogue.
	const Evaluated outside = eval(VSB::FUNC_MAX, { 1 });
	EXPECT_TRUE(untouched(outside));
	// The error record also keeps its starting state, so a caller cannot tell from it that nothing
	// was computed.
	EXPECT_EQ(outside.error.error, Variant::CallError::CALL_OK);
}

TEST_F(VisualScriptBuiltinFuncTest, IntegerRemaindersNeverTrap) {
	// A zero divisor is refused as the script language refuses it: argument 1, an INT.
	const Evaluated by_zero = eval(VSB::MATH_POSMOD, { 5, 0 });
	expect_invalid(by_zero, 1, Variant::INT, "posmod by 0");
	// Unlike a type failure, this one writes the slot: the caller finds an INT 0 beside the error.
	EXPECT_EQ(by_zero.value.get_type(), Variant::INT);
	EXPECT_EQ(int64_t(by_zero.value), 0);
	// The smallest integer by -1 overflows a hardware division: the remainder is 0.
	EXPECT_EQ(int64_t(eval(VSB::MATH_POSMOD, { INT64_MIN, -1 }).value), 0);
	// The range is -1 - 0 = -1, so the first remainder already meets the overflowing division.
	// Taken as 0, it leaves the lower bound, 0.
	EXPECT_EQ(int64_t(eval(VSB::MATH_WRAP, { INT64_MIN, 0, -1 }).value), 0);
	// A range too wide for 64 bits wraps to -1, by which every remainder is 0.
	EXPECT_EQ(int64_t(eval(VSB::MATH_WRAP, { INT64_MIN + 5, INT64_MIN, INT64_MAX }).value), INT64_MIN);
	// Its positive counterpart, 2 to the power 63, is one more than the largest integer, so the
	// value stays as it is and the result is negative.
	EXPECT_EQ(int64_t(eval(VSB::MATH_ABS, { INT64_MIN }).value), INT64_MIN);
}

// ---- Object, type, text and serialisation functions ----

TEST_F(VisualScriptBuiltinFuncTest, TypeAndTextFunctions) {
	EXPECT_EQ(text(String(eval(VSB::TEXT_CHAR, { 65 }).value)), "A");
	// Code 0 ends a string, so the result is empty text rather than a string holding one
	// character.
	EXPECT_EQ(text(String(eval(VSB::TEXT_CHAR, { 0 }).value)), "");
	// The argument is converted instead of checked: the text "66" counts as 66, where the numeric
	// functions refuse text.
	EXPECT_EQ(text(String(eval(VSB::TEXT_CHAR, { "66" }).value)), "B");
	EXPECT_EQ(int(eval(VSB::TYPE_OF, { Color() }).value), 14);
	EXPECT_TRUE(bool(eval(VSB::TYPE_EXISTS, { "Reference" }).value));
	EXPECT_FALSE(bool(eval(VSB::TYPE_EXISTS, { "NoSuchClassAnywhere" }).value));
	EXPECT_EQ(text(String(eval(VSB::TEXT_STR, { Vector2(1, 2) }).value)), "(1, 2)");
	EXPECT_EQ(int(eval(VSB::TEXT_ORD, { "A" }).value), 65);
	// One string too short and one too long. The type is right, so the failure is about content
	// and its message lands in the value slot, with the separate text left empty.
	for (const char *bad : { "", "AB" }) {
		const Evaluated e = eval(VSB::TEXT_ORD, { bad });
		expect_invalid(e, 0, Variant::STRING, bad);
		EXPECT_EQ(text(String(e.value)), "Expected a string of length 1 (a character).");
		EXPECT_TRUE(e.text.empty());
	}
	// A wrong type fails with the same index and expected type as a wrong length. Only the slot
	// tells them apart: here it is not written.
	const Evaluated ord_int = eval(VSB::TEXT_ORD, { 65 });
	expect_invalid(ord_int, 0, Variant::STRING, "ord(65)");
	EXPECT_TRUE(untouched(ord_int));

	const Color red = eval(VSB::COLORN, { "red", 0.5 }).value;
	EXPECT_EQ(red, Color(1, 0, 0, 0.5));
	expect_invalid(eval(VSB::COLORN, { "red", "x" }), 1, Variant::REAL, "color_named");

	// Type number 2 is INT, and the conversion cuts the fraction off, so 3.75 gives 3. The type
	// number may itself be a REAL, as 4.0 for STRING on the next call shows.
	const Evaluated as_int = eval(VSB::TYPE_CONVERT, { 3.75, 2 });
	EXPECT_EQ(as_int.value.get_type(), Variant::INT);
	EXPECT_EQ(int(as_int.value), 3);
	EXPECT_EQ(eval(VSB::TYPE_CONVERT, { 12, 4.0 }).value.get_type(), Variant::STRING);
	// Both numbers name no type. The record blames argument 0 although the type number is argument
	// 1, and the explanation goes into the text while the slot keeps its marker. Callers matching
	// on the index depend on this.
	for (int t : { 27, -1 }) {
		const Evaluated e = eval(VSB::TYPE_CONVERT, { 1, t });
		expect_invalid(e, 0, Variant::INT, "convert type " + std::to_string(t));
		EXPECT_EQ(text(e.text), "Invalid type argument to convert(), use TYPE_* constants.");
		EXPECT_TRUE(untouched(e));
	}
	expect_invalid(eval(VSB::TYPE_CONVERT, { 1, "2" }), 1, Variant::REAL, "convert(1, \"2\")");
}

TEST_F(VisualScriptBuiltinFuncTest, TextAndBinaryFormsRoundTripAndRefuseWhatTheyCannotRead) {
	Dictionary d;
	d["k"] = array_of({ 1, 2.5, "x" });
	// The fractions are sums of powers of two, so they survive single precision and their texts
	// can be compared exactly.
	const Variant values[] = { Vector2(1.5, -2), 42, String("text"), d, Color(0.25, 0.5, 1, 1), Transform2D() };
	for (const Variant &v : values) {
		const Evaluated str = eval(VSB::VAR_TO_STR, { v });
		const Evaluated back = eval(VSB::STR_TO_VAR, { str.value });
		EXPECT_EQ(back.error.error, Variant::CallError::CALL_OK) << text(String(str.value));
		// Containers compare by identity: their texts show the contents.
		EXPECT_EQ(back.value.get_type(), v.get_type());
		EXPECT_EQ(text(String(back.value)), text(String(v)));
		// The flag says whether objects may be encoded, and the decoder takes its own. Nothing
		// here holds an object, so both stay false.
		const Evaluated bytes = eval(VSB::VAR_TO_BYTES, { v, false });
		ASSERT_EQ(bytes.value.get_type(), Variant::POOL_BYTE_ARRAY);
		const Evaluated decoded = eval(VSB::BYTES_TO_VAR, { bytes.value, false });
		EXPECT_EQ(decoded.error.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(decoded.value.get_type(), v.get_type());
		EXPECT_EQ(text(String(decoded.value)), text(String(v)));
	}

	const Evaluated not_text = eval(VSB::STR_TO_VAR, { 5 });
	expect_invalid(not_text, 0, Variant::STRING, "str2var(5)");
	EXPECT_TRUE(untouched(not_text));
	// A constructor that is cut off, no text at all, and a bracket that closes nothing. Each has
	// the right type, so the parser's message replaces the marker in the slot.
	for (const char *bad : { "Vector2(1,", "", "\n\n]" }) {
		const Evaluated e = eval(VSB::STR_TO_VAR, { bad });
		expect_invalid(e, 0, Variant::STRING, bad);
		// Searching backwards from position 0 can match only at the start, so this tests a prefix.
		EXPECT_EQ(text(String(e.value)).rfind("Parse error at line ", 0), 0u) << bad;
	}
	// Two line breaks put the bracket on the third line, which shows that lines are counted from
	// one. The 22 characters are exactly the prefix with its number and colon.
	EXPECT_EQ(text(String(eval(VSB::STR_TO_VAR, { "\n\n]" }).value)).substr(0, 22), "Parse error at line 3:");

	// The flag must be a real BOOL; the numbers 1 and 0 are not taken for true and false.
	expect_invalid(eval(VSB::VAR_TO_BYTES, { 1, 1 }), 1, Variant::BOOL, "var2bytes flag 1");
	// An empty array cannot be decoded either, yet the report names argument 1: both types are
	// checked before any decoding starts.
	expect_invalid(eval(VSB::BYTES_TO_VAR, { PoolVector<uint8_t>(), 0 }), 1, Variant::BOOL, "bytes2var flag 0");
	expect_invalid(eval(VSB::BYTES_TO_VAR, { 5, false }), 0, Variant::POOL_BYTE_ARRAY, "bytes2var(5)");
	// Here the types are right and the decoding fails. The message goes into the text and the slot
	// is left alone, the reverse of the text parser above.
	const Evaluated empty = eval(VSB::BYTES_TO_VAR, { PoolVector<uint8_t>(), false });
	expect_invalid(empty, 0, Variant::POOL_BYTE_ARRAY, "bytes2var([])");
	EXPECT_EQ(text(empty.text), "Not enough bytes for decoding bytes, or invalid format.");
	EXPECT_TRUE(untouched(empty));
}

TEST_F(VisualScriptBuiltinFuncTest, NeitherTextNorBytesAttachAScript) {
	// Text never makes objects: an Object() form is a parse failure, not a constructor.
	const Evaluated from_text = eval(VSB::STR_TO_VAR, { "Object(Reference,\"script\":null)" });
	EXPECT_EQ(from_text.error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	// The string in the slot is the parser's message, not an object.
	EXPECT_EQ(from_text.value.get_type(), Variant::STRING);

	// Bytes may make an object when asked for, but a script they carry is not attached.
	ZVScriptTestEnvironment::ensure();
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code("extends Resource\nvar x = 1\n");
	ASSERT_EQ(script->reload(), OK);
	// The script extends Resource, so its carrier has to be one. The name is an ordinary property,
	// there to show later that the rest of the object survives when the script is left out.
	Ref<Resource> carrier = make<Resource>();
	carrier->set_name("carried");
	carrier->set_script(RefPtr::share(script.ptr()));
	const Evaluated bytes = eval(VSB::VAR_TO_BYTES, { carrier, true });
	ASSERT_EQ(bytes.value.get_type(), Variant::POOL_BYTE_ARRAY);
	// Allowing objects while encoding is not enough: the decoder refuses the same bytes unless its
	// own flag is set.
	const Evaluated refused = eval(VSB::BYTES_TO_VAR, { bytes.value, false });
	EXPECT_NE(refused.error.error, Variant::CallError::CALL_OK);
	// Starts capturing only now, so the report found at the end comes from this decoding and not
	// from the refused one.
	ReportCapture capture;
	const Evaluated made = eval(VSB::BYTES_TO_VAR, { bytes.value, true });
	ASSERT_EQ(made.error.error, Variant::CallError::CALL_OK);
	// A plain pointer into the result, used while the Variant holding the object is still in
	// scope.
	Object *obj = made.value;
	ASSERT_NE(obj, nullptr);
	EXPECT_EQ(text(String(obj->get("resource_name"))), "carried");
	EXPECT_TRUE(obj->get_script().is_null());
	EXPECT_TRUE(capture.has_condition("Ignoring the \"script\" property of an object decoded from data that may not set scripts."));
}

TEST_F(VisualScriptBuiltinFuncTest, WeakAndFunctionReferences) {
	Ref<Reference> target = make<Reference>();
	const Evaluated weak = eval(VSB::OBJ_WEAKREF, { target });
	Ref<WeakRef> w = Ref<WeakRef>::from_variant(weak.value);
	ASSERT_TRUE(w.is_valid());
	const Object *got = w->get_ref();
	EXPECT_EQ(got, target.ptr());
	// A null object has the right type, so it is not treated like the number 3 below: there is
	// just nothing to refer to, and no result is written.
	EXPECT_TRUE(untouched(eval(VSB::OBJ_WEAKREF, { Variant((Object *)nullptr) })));
	expect_invalid(eval(VSB::OBJ_WEAKREF, { 3 }), 0, Variant::OBJECT, "weakref(3)");

	// The name may be a NodePath as well as a String and is stored as text. Other types are
	// refused at index 1, with STRING as the expected type.
	const Evaluated by_path = eval(VSB::FUNC_FUNCREF, { target, NodePath("update") });
	Ref<FuncRef> f = Ref<FuncRef>::from_variant(by_path.value);
	ASSERT_TRUE(f.is_valid());
	EXPECT_EQ(text(String(f->get_function())), "update");
	expect_invalid(eval(VSB::FUNC_FUNCREF, { target, 3 }), 1, Variant::STRING, "funcref name 3");
	ReportCapture capture;
	// A null target still gives a usable Ref to a FuncRef, with exactly one report. Code that
	// receives the result cannot take its presence as a sign that the target exists.
	const Evaluated null_target = eval(VSB::FUNC_FUNCREF, { Variant((Object *)nullptr), "m" });
	EXPECT_TRUE(Ref<FuncRef>::from_variant(null_target.value).is_valid());
	EXPECT_EQ(capture.count(), 1);
}

// ---- The node in graphs ----

TEST_F(VisualScriptBuiltinFuncTest, RandSeedWritesEachValueToItsOwnPort) {
	FlowGraph g;
	const int fn = g.add(node(VSB::MATH_RANDSEED));
	const int show = g.logger("seed", 2);
	g.seq(1, 0, show);
	g.data(g.constant(42), 0, fn, 0);
	g.data(fn, 0, show, 0);
	g.data(fn, 1, show, 1);
	EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
	// Evaluating directly gives both values in one Array, which the node has to split over its
	// ports. The result depends on the seed alone, so this second evaluation of 42 gives the pair
	// that the graph logged.
	const Array pair = eval(VSB::MATH_RANDSEED, { 42 }).value;
	ASSERT_EQ(g.log.size(), 1u);
	EXPECT_EQ(g.log[0], "seed:" + text(String(pair[0])) + ":" + text(String(pair[1])));
}

TEST_F(VisualScriptBuiltinFuncTest, ANodeWithoutOutputsIsGivenNoOutputSlot) {
	Ref<VSB> print = node(VSB::TEXT_PRINTRAW);
	// The step is driven by hand, without a graph or an owner, so the test decides exactly which
	// arrays the instance receives.
	VisualScriptNodeInstance *instance = print->create_instance(nullptr);
	const Variant value = "";
	const Variant *inputs[1] = { &value };
	Variant::CallError error;
	String error_text;
	// No output array at all: the step must not reach for one.
	EXPECT_EQ(instance->step(inputs, nullptr, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, error,
					  error_text),
			0);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	// The caller owns an instance made by create_instance, and no script is here to release it.
	free_object(instance);
}

TEST_F(VisualScriptBuiltinFuncTest, AFailingFunctionStopsTheCallWithTheArgumentReport) {
	FlowGraph g;
	const int fn = g.add(node(VSB::MATH_SQRT));
	Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
	ret->set_enable_return_value(true);
	const int r = g.add(ret);
	g.seq(1, 0, r);
	g.data(g.constant("four"), 0, fn, 0);
	g.data(fn, 0, r, 0);
	const FlowCall c = g.call();
	EXPECT_EQ(c.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	// The record's index 0 becomes "argument 1" in the message, which counts from one.
	EXPECT_EQ(c.text, "Cannot convert argument 1 to float.");
	// The line is the id of the square root node, where the failure arose, and not that of the
	// return node that asked for its value.
	EXPECT_EQ(c.line, fn);
}

} // namespace
