// Writes, as C++ source on standard output, the members every registered class enters at
// registration after a whole start-up on an empty project: its methods (argument count,
// defaults, flags), its property list with each property's accessor names, its signals
// with their arguments and its integer constants with their enums. The start-up
// reference (startup_reference.cpp) builds a class registry from these tables in plain
// C++, so that its registry holds what ours holds once every class is bound.
//
// Classes come parents first; within a class every table is in the order the registry
// lists it.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/method_bind.h"
#include "main/main.h"
#include "platform/headless/api/api.h"
#include "platform/headless/os_server.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// Every text of the tables, each once and ending in a zero byte, in one array: the rows
// hold offsets into it, so that the loader has no pointer in them to relocate.
struct TextBlob {
	std::map<std::string, size_t> offsets;
	std::string bytes;

	std::string operator()(const std::string &p_text) {
		auto found = offsets.find(p_text);
		if (found == offsets.end()) {
			found = offsets.emplace(p_text, bytes.size()).first;
			bytes += p_text;
			bytes += '\0';
		}
		return std::to_string(found->second);
	}

	// The array as C string literals; every byte outside plain printable ASCII as an octal
	// escape.
	std::string source() const {
		std::string out = "\t\"";
		for (size_t i = 0; i < bytes.size(); i++) {
			const unsigned char c = bytes[i];
			if (c < 32 || c >= 127 || c == '"' || c == '\\' || c == '?') {
				char escape[8];
				std::snprintf(escape, sizeof(escape), "\\%03o", c);
				out += escape;
			} else {
				out += char(c);
			}
			if (c == 0 && i + 1 < bytes.size() && i % 64 > 48) {
				out += "\"\n\t\"";
			}
		}
		return out + "\"";
	}
};

TextBlob literal;

std::string info_row(const PropertyInfo &p_info) {
	return "{ " + std::to_string(int(p_info.type)) + ", " + literal(text(p_info.name)) + ", " + literal(text(String(p_info.class_name))) +
			", " + std::to_string(int(p_info.hint)) + ", " + literal(text(p_info.hint_string)) + ", " + std::to_string(p_info.usage) + " }";
}

int depth_of(const StringName &p_class) {
	int depth = 0;
	for (StringName c = ClassDB::get_parent_class_quiet(p_class); !c.empty(); c = ClassDB::get_parent_class_quiet(c)) {
		depth++;
	}
	return depth;
}

} // namespace

int main() {
	char path[] = "/tmp/zarvo_class_table_XXXXXX";
	if (!mkdtemp(path)) {
		return 1;
	}
	const std::string dir = path;
	std::FILE *project = std::fopen((dir + "/project.zarvo").c_str(), "w");
	std::FILE *scene = std::fopen((dir + "/main.tscn").c_str(), "w");
	if (!project || !scene) {
		return 1;
	}
	std::fputs("config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n", project);
	std::fputs("[zv_scene format=2]\n\n[node name=\"Main\" type=\"Node\"]\n", scene);
	std::fclose(project);
	std::fclose(scene);

	// The runtime's own start: its platform, and the bridge classes it registers.
	OS_Server os;
	Main::set_platform_type_hooks(
			[] {
				register_java_bridge_classes();
				register_javascript_bridge_classes();
			},
			nullptr);
	std::vector<std::string> options = { "--path", dir, "--quiet" };
	std::vector<char *> argv;
	for (std::string &option : options) {
		argv.push_back(&option[0]);
	}
	argv.push_back(nullptr);
	if (Main::setup("zarvo", int(options.size()), argv.data()) != OK) {
		return 1;
	}

	List<StringName> class_list;
	ClassDB::get_class_list(&class_list);
	std::vector<std::pair<int, std::string>> ordered;
	std::map<std::string, StringName> names;
	for (const List<StringName>::Element *e = class_list.front(); e; e = e->next()) {
		ordered.push_back({ depth_of(e->get()), text(String(e->get())) });
		names[ordered.back().second] = e->get();
	}
	std::sort(ordered.begin(), ordered.end());

	std::string methods, defaults, properties, signals, signal_arguments, constants, classes;
	int method_count = 0, default_count = 0, property_count = 0, signal_count = 0, argument_count = 0, constant_count = 0;
	for (const std::pair<int, std::string> &entry : ordered) {
		const StringName &name = names[entry.second];
		const ClassDB::ClassRecord *record = ClassDB::get_class_record(name);
		const int first_method = method_count, first_property = property_count, first_signal = signal_count,
				  first_constant = constant_count;

		List<MethodSignature> method_list;
		ClassDB::get_method_list(name, &method_list, true);
		for (const List<MethodSignature>::Element *m = method_list.front(); m; m = m->next()) {
			const MethodBind *bind = ClassDB::get_method(name, StringName(m->get().name));
			if (!bind) {
				continue;
			}
			const Vector<Variant> &values = bind->get_default_arguments();
			methods += "\t{ " + literal(text(m->get().name)) + ", " + std::to_string(bind->get_argument_count()) + ", " +
					std::to_string(bind->get_hint_flags()) + ", " + (bind->has_return_value() ? "true" : "false") + ", " +
					(bind->is_vararg() ? "true" : "false") + ", " + std::to_string(default_count) + ", " + std::to_string(values.size()) + " },\n";
			for (int i = 0; i < values.size(); i++) {
				const bool textual = values[i].get_type() == Variant::STRING || values[i].get_type() == Variant::NODE_PATH;
				defaults += "\t{ " + std::to_string(int(values[i].get_type())) + ", " + literal(textual ? text(String(values[i])) : std::string()) + " },\n";
				default_count++;
			}
			method_count++;
		}

		List<PropertyInfo> property_list;
		ClassDB::get_property_list(name, &property_list, true);
		for (const List<PropertyInfo>::Element *p = property_list.front(); p; p = p->next()) {
			const ClassDB::PropertyAccessor *accessor = record->accessor_table.getptr(StringName(p->get().name));
			properties += "\t{ " + info_row(p->get()) + ", " + (accessor ? "true" : "false") + ", " +
					literal(accessor ? text(String(accessor->setter())) : std::string()) + ", " +
					literal(accessor ? text(String(accessor->getter())) : std::string()) + ", " +
					std::to_string(accessor ? accessor->index : -1) + " },\n";
			property_count++;
		}

		List<MethodSignature> signal_list;
		ClassDB::get_signal_list(name, &signal_list, true);
		for (const List<MethodSignature>::Element *s = signal_list.front(); s; s = s->next()) {
			signals += "\t{ " + literal(text(s->get().name)) + ", " + std::to_string(argument_count) + ", " +
					std::to_string(s->get().arguments.size()) + " },\n";
			for (const List<PropertyInfo>::Element *a = s->get().arguments.front(); a; a = a->next()) {
				signal_arguments += "\t" + info_row(a->get()) + ",\n";
				argument_count++;
			}
			signal_count++;
		}

		std::map<std::string, std::string> enum_of;
		const StringName *key = nullptr;
		while ((key = record->enum_table.next(key))) {
			List<StringName> enum_constants;
			ClassDB::get_enum_constants(name, *key, &enum_constants);
			for (const List<StringName>::Element *c = enum_constants.front(); c; c = c->next()) {
				enum_of[text(String(c->get()))] = text(String(*key));
			}
		}
		List<String> constant_list;
		ClassDB::get_integer_constant_list(name, &constant_list, true);
		for (const List<String>::Element *c = constant_list.front(); c; c = c->next()) {
			const std::string constant = text(c->get());
			constants += "\t{ " + literal(enum_of[constant]) + ", " + literal(constant) + ", " +
					std::to_string(ClassDB::get_integer_constant(name, StringName(c->get()))) + " },\n";
			constant_count++;
		}

		classes += "\t{ " + literal(entry.second) + ", " + literal(text(String(ClassDB::get_parent_class_quiet(name)))) + ", " +
				std::to_string(first_method) + ", " + std::to_string(method_count - first_method) + ", " +
				std::to_string(first_property) + ", " + std::to_string(property_count - first_property) + ", " +
				std::to_string(first_signal) + ", " + std::to_string(signal_count - first_signal) + ", " +
				std::to_string(first_constant) + ", " + std::to_string(constant_count - first_constant) + " },\n";
	}

	// Empty tables get one unused row, so that no array is empty.
	const auto table = [](const char *p_type, const char *p_name, const std::string &p_rows, const char *p_empty_row) {
		std::printf("const %s %s[] = {\n%s%s};\n", p_type, p_name, p_rows.c_str(), p_rows.empty() ? p_empty_row : "");
	};
	std::printf("// Generated by class_table_dump: the class members of a whole start-up.\n");
	std::printf("#include \"class_table.h\"\n\nnamespace class_table {\n\n");
	// The empty text first, at offset 0.
	literal(std::string());
	table("Method", "methods", methods, "\t{},\n");
	table("Default", "defaults", defaults, "\t{},\n");
	table("Property", "properties", properties, "\t{},\n");
	table("Signal", "signals", signals, "\t{},\n");
	table("Info", "signal_arguments", signal_arguments, "\t{},\n");
	table("Constant", "constants", constants, "\t{},\n");
	table("Class", "classes", classes, "\t{},\n");
	std::printf("const char text[] =\n%s;\n", literal.source().c_str());
	std::printf("const int class_count = %d;\n\n} // namespace class_table\n", int(ordered.size()));
	std::fflush(stdout);
	// The project, and the log the start-up wrote in it.
	std::error_code ignored;
	std::filesystem::remove_all(dir, ignored);
	// The tables are written: the engine's teardown adds nothing to them.
	_exit(0);
}
