#include "tests/sweep/sweep_calls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/class_db.h"
#include "core/list.h"
#include "core/method_bind.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "scene/main/node.h"
#include "servers/visual_server.h"

namespace sweep {

namespace {

// The text of the call under way, written before each call: into a file shared with
// the driver when one is named (so that a crash or a hang is told by the call that
// caused it, whatever ended the process), else into a buffer of its own.
const size_t CALL_TEXT_SIZE = 512;
char own_call_text[CALL_TEXT_SIZE] = "";
char *call_text = nullptr;

char *current_call_buffer() {
	if (call_text) {
		return call_text;
	}
	call_text = own_call_text;
	const char *path = getenv("SWEEP_CALL_FILE");
	if (path && *path) {
		const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
		if (fd >= 0) {
			if (ftruncate(fd, CALL_TEXT_SIZE) == 0) {
				void *shared = mmap(nullptr, CALL_TEXT_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
				if (shared != MAP_FAILED) {
					call_text = static_cast<char *>(shared);
				}
			}
			close(fd);
		}
	}
	return call_text;
}

Variant freed_object_value() {
	Object *object = new_object<Object>();
	Variant value = object;
	free_object(object);
	return value;
}

RID dangling_rid() {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs) {
		return RID();
	}
	const RID rid = vs->texture_create();
	vs->free(rid);
	return rid;
}

struct SkippedCall {
	const char *class_name;
	const char *method;
};

// Each ends or blocks the process on purpose, waits on something the sweep never
// provides, or reaches outside the machine.
const SkippedCall skipped_calls[] = {
	{ "Node", "queue_free" }, // the sweep frees its objects at the end
	{ "_OS", "kill" },
	{ "_OS", "execute" },
	{ "_OS", "shell_open" },
	{ "_OS", "alert" },
	{ "_OS", "delay_usec" },
	{ "_OS", "delay_msec" },
	{ "_OS", "set_exit_code" },
	{ "SceneTree", "quit" },
	{ "_Semaphore", "wait" },
	{ "_Directory", "remove" },
	{ "_Directory", "rename" },
	{ "PacketPeerUDP", "listen" },
	{ "PacketPeerUDP", "connect_to_host" },
	{ "PacketPeerUDP", "set_dest_address" },
	{ "PacketPeerUDP", "join_multicast_group" },
	{ "PacketPeerUDP", "wait" },
	{ "StreamPeerTCP", "connect_to_host" },
	{ "HTTPClient", "connect_to_host" },
	{ "HTTPRequest", "request" },
	{ "TCP_Server", "listen" },
	{ "UDPServer", "listen" },
	{ "WebSocketServer", "listen" },
	{ "WebSocketClient", "connect_to_url" },
	{ "NetworkedMultiplayerENet", "create_server" },
	{ "NetworkedMultiplayerENet", "create_client" },
	// A name that is not an address is asked of the system's name server.
	{ "IP", "resolve_hostname" },
	{ "IP", "resolve_hostname_queue_item" },
	{ "UPNP", "discover" },
	{ "UPNP", "add_port_mapping" },
	{ "UPNP", "delete_port_mapping" },
	{ "UPNP", "query_external_address" },
	{ "UPNPDevice", "add_port_mapping" },
	{ "UPNPDevice", "delete_port_mapping" },
	{ "UPNPDevice", "query_external_address" },
	{ "AudioServer", "lock" }, // held on purpose until unlocked
	// The sweep runs at a forced frame rate, where every frame runs all the physics steps
	// the rate asks for, uncapped: at the largest rate that is 35 million steps a frame.
	{ "_Engine", "set_iterations_per_second" },
};

String lower(const String &p_text) {
	return p_text.to_lower();
}

} // namespace

const std::vector<SweepValue> &sweep_values(const String &p_path_base) {
	static std::vector<SweepValue> values;
	if (!values.empty()) {
		return values;
	}
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		if (t == Variant::OBJECT) {
			continue; // null is among the hostile values
		}
		Variant::CallError error;
		values.push_back({ "default " + Variant::get_type_name(t), Variant::construct(Variant::Type(t), nullptr, 0, error) });
	}
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	values.push_back({ "-1", -1 });
	values.push_back({ "2147483647", 2147483647 });
	values.push_back({ "-2147483648", int64_t(-2147483648LL) });
	values.push_back({ "NaN", nan });
	values.push_back({ "INF", inf });
	values.push_back({ "-INF", -inf });
	values.push_back({ "-1e30", -1e30 });
	values.push_back({ "1e30", 1e30 });
	values.push_back({ "INT64_MAX", INT64_MAX });
	values.push_back({ "INT64_MIN", INT64_MIN });
	values.push_back({ "empty text", String() });
	String long_text;
	long_text.resize(100 * 1024 + 1);
	for (int i = 0; i < 100 * 1024; i++) {
		long_text.set(i, 'a' + i % 26);
	}
	long_text.set(100 * 1024, 0);
	values.push_back({ "100 kB text", long_text });
	values.push_back({ "path ../../", p_path_base + "../../sweep_escape" });
	values.push_back({ "path res://../../", String("res://../../sweep_escape") });
	values.push_back({ "path user://../../", String("user://../../sweep_escape") });
	values.push_back({ "NaN Vector2", Vector2(nan, nan) });
	values.push_back({ "NaN Vector3", Vector3(nan, nan, nan) });
	values.push_back({ "huge Vector2", Vector2(2147483647.0f, 2147483647.0f) });
	values.push_back({ "huge Vector3", Vector3(1e30f, 1e30f, 1e30f) });
	values.push_back({ "NaN Rect2", Rect2(nan, nan, nan, nan) });
	values.push_back({ "huge Rect2", Rect2(-1e30f, -1e30f, 1e30f, 1e30f) });
	values.push_back({ "NaN Color", Color(nan, nan, nan, nan) });
	values.push_back({ "null object", Variant(static_cast<Object *>(nullptr)) });
	values.push_back({ "freed object", freed_object_value() });
	values.push_back({ "dangling RID", dangling_rid() });
	return values;
}

std::vector<Variant> SweepRow::arguments(int p_positions) const {
	std::vector<Variant> args;
	for (int k = 0; k < p_positions && !values.empty(); k++) {
		args.push_back(values[size_t(k) % values.size()]);
	}
	return args;
}

namespace {

struct Labelled {
	const char *label;
	Variant value;
};

// Each rotation of the cycle, forwards and backwards: every value is at every position
// once each way, and each neighbour on both sides of it.
void add_rotations(std::vector<SweepRow> &r_rows, const char *p_kind, const std::vector<Labelled> &p_cycle) {
	const int n = int(p_cycle.size());
	for (int direction = 0; direction < 2; direction++) {
		for (int r = 0; r < n; r++) {
			SweepRow row;
			row.label = String(p_kind) + " [";
			for (int k = 0; k < n; k++) {
				const int at = direction == 0 ? (k + r) % n : (n - 1 - k + r) % n;
				row.label += String(k ? ", " : "") + p_cycle[size_t(at)].label;
				row.values.push_back(p_cycle[size_t(at)].value);
			}
			row.label += "]";
			r_rows.push_back(row);
		}
	}
}

} // namespace

const std::vector<SweepRow> &sweep_rows() {
	static std::vector<SweepRow> rows;
	if (!rows.empty()) {
		return rows;
	}
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// A count at its largest beside a negative one, zero or one, and the 64-bit extremes
	// next to the 32-bit ones, in each order.
	add_rotations(rows, "ints",
			{ { "2147483647", 2147483647 }, { "-1", -1 }, { "INT64_MAX", INT64_MAX }, { "0", 0 },
					{ "-2147483648", int64_t(-2147483648LL) }, { "1", 1 } });
	add_rotations(rows, "reals",
			{ { "NaN", nan }, { "INF", inf }, { "-INF", -inf }, { "1e30", 1e30 }, { "-1e30", -1e30 }, { "-1", -1.0 },
					{ "0", 0.0 } });
	// What reaches a method that takes any value (a property's name and its value, a
	// signal's arguments), and what the others convert from a value of another kind.
	add_rotations(rows, "kinds",
			{ { "2147483647", 2147483647 }, { "NaN", nan }, { "empty text", String() },
					{ "huge Vector2", Vector2(2147483647.0f, 2147483647.0f) },
					{ "null object", Variant(static_cast<Object *>(nullptr)) }, { "-1", -1 } });
	return rows;
}

bool is_skipped(const Object *p_object, const StringName &p_method) {
	const String method = p_method;
	const StringName class_name = p_object->get_class_name();
	for (const SkippedCall &s : skipped_calls) {
		if (method == s.method && ClassDB::is_parent_class(class_name, StringName(s.class_name))) {
			return true;
		}
	}
	return false;
}

std::vector<SweptMethod> swept_methods(const Object *p_object) {
	std::vector<SweptMethod> methods;
	const StringName class_name = p_object->get_class_name();
	List<MethodSignature> list;
	ClassDB::get_method_list(class_name, &list);
	for (const List<MethodSignature>::Element *E = list.front(); E; E = E->next()) {
		const StringName name = E->get().name;
		if (is_skipped(p_object, name)) {
			continue;
		}
		MethodBind *bind = ClassDB::get_method(class_name, name);
		int positions = E->get().arguments.size();
		if (bind) {
			positions = bind->get_argument_count();
			if (bind->is_vararg()) {
				positions += 2;
			}
		}
		methods.push_back({ name, positions });
	}
	return methods;
}

Caller::Caller() {
	List<StringName> list;
	ClassDB::get_class_list(&list);
	for (const List<StringName>::Element *E = list.front(); E; E = E->next()) {
		classes.push_back(E->get());
		lower_names.push_back(lower(String(E->get())));
	}
}

Caller::~Caller() {
	release_spares();
}

Object *Caller::spare_of(const StringName &p_class) {
	for (Spare &s : spares) {
		if (s.class_name == p_class) {
			Object *alive = ObjectDB::get_instance(s.id);
			if (alive) {
				return alive;
			}
			s.holder = Variant();
			Object *made = ClassDB::instance(p_class);
			if (!made) {
				return nullptr;
			}
			s.id = made->get_instance_id();
			s.holder = made;
			return made;
		}
	}
	Object *made = ClassDB::instance(p_class);
	if (!made) {
		return nullptr;
	}
	Spare s;
	s.class_name = p_class;
	s.id = made->get_instance_id();
	s.holder = made;
	spares.push_back(s);
	return made;
}

// The classes whose objects may fit an object argument of p_method: those named by some
// run of the method's words ("set_stylebox_override" names StyleBox), or the first that
// can be made among those inheriting one so named; then a plain node and resource.
const Vector<StringName> &Caller::fitting_classes(const StringName &p_method) {
	if (fitting_method == p_method && fitting_method != StringName()) {
		return fitting;
	}
	fitting_method = p_method;
	fitting.clear();
	Vector<String> words = String(p_method).split("_", false);
	for (int length = words.size(); length > 0; length--) {
		for (int from = 0; from + length <= words.size(); from++) {
			String joined;
			for (int i = from; i < from + length; i++) {
				joined += words[i];
			}
			joined = lower(joined);
			for (int c = 0; c < lower_names.size(); c++) {
				if (lower_names[c] != joined) {
					continue;
				}
				StringName fit = classes[c];
				if (!ClassDB::can_instance(fit)) {
					List<StringName> heirs;
					ClassDB::get_inheriters_from_class(fit, &heirs);
					fit = StringName();
					for (const List<StringName>::Element *E = heirs.front(); E; E = E->next()) {
						if (ClassDB::can_instance(E->get())) {
							fit = E->get();
							break;
						}
					}
				}
				if (fit != StringName() && fitting.find(fit) < 0) {
					fitting.push_back(fit);
				}
			}
		}
	}
	for (const char *name : { "Node", "Resource", "Reference" }) {
		if (fitting.find(StringName(name)) < 0) {
			fitting.push_back(StringName(name));
		}
	}
	return fitting;
}

bool Caller::call(Object *p_object, const StringName &p_method, int p_positions, const Variant &p_value,
		ObjectFill p_fill, bool *r_object_positions) {
	std::vector<Variant> args(size_t(p_positions), p_value);
	return call(p_object, p_method, args, p_fill, r_object_positions);
}

bool Caller::call(Object *p_object, const StringName &p_method, std::vector<Variant> &r_args, ObjectFill p_fill,
		bool *r_object_positions) {
	if (r_object_positions) {
		*r_object_positions = false;
	}
	std::vector<Variant> &args = r_args;
	const int positions = int(args.size());
	std::vector<const Variant *> pointers(static_cast<size_t>(positions));
	std::vector<int> tries(size_t(positions), 0);
	for (int i = 0; i < positions; i++) {
		pointers[i] = &args[i];
	}
	const ObjectID id = p_object->get_instance_id();
	const Variant self = p_object;
	for (int attempt = 0; attempt <= positions * 8; attempt++) {
		Variant::CallError error;
		calls++;
		p_object->call(p_method, pointers.empty() ? nullptr : pointers.data(), positions, error);
		if (error.error != Variant::CallError::CALL_INVALID_ARGUMENT || error.detail < 0 ||
				error.detail >= positions) {
			return true;
		}
		if (ObjectDB::get_instance(id) != p_object) {
			return true; // the call freed it
		}
		if (r_object_positions) {
			*r_object_positions = true;
		}
		// What a refused position gets next: with FILL_FITTING the fitting objects, the
		// object itself, then null; with FILL_SELF the object itself first; with FILL_NULL
		// null alone. The binders take null for any object.
		const int k = error.detail;
		int choice = tries[k]++;
		if (p_fill == FILL_NULL) {
			if (choice > 0) {
				return false;
			}
			args[k] = Variant();
			continue;
		}
		if (p_fill == FILL_SELF) {
			if (choice == 0) {
				args[k] = self;
				continue;
			}
			choice--;
		}
		const Vector<StringName> &fits = fitting_classes(p_method);
		if (choice < fits.size()) {
			Object *spare = spare_of(fits[choice]);
			args[k] = spare ? Variant(spare) : Variant();
		} else if (p_fill == FILL_FITTING && choice == fits.size()) {
			args[k] = self;
		} else if (choice <= fits.size() + 1) {
			args[k] = Variant();
		} else {
			return false;
		}
	}
	return false;
}

void Caller::release_spares() {
	for (Spare &s : spares) {
		Object *alive = ObjectDB::get_instance(s.id);
		s.holder = Variant();
		if (!alive || !ObjectDB::get_instance(s.id)) {
			continue; // freed, or a counted object let go with its holder
		}
		Node *node = Object::cast_to<Node>(alive);
		if (node && node->get_parent()) {
			continue; // its parent frees it
		}
		if (!Object::cast_to<Reference>(alive)) {
			free_object(alive);
		}
	}
	spares.clear();
}

void set_current_call(const String &p_target, const String &p_method, const String &p_value) {
	snprintf(current_call_buffer(), CALL_TEXT_SIZE, "%s.%s(%s)", p_target.utf8().get_data(),
			p_method.utf8().get_data(), p_value.utf8().get_data());
}

const char *current_call() {
	return current_call_buffer();
}

} // namespace sweep
