// After a whole start-up (core, servers, scene and modules), every class's members as the
// registry lists them: methods with their flags and defaults, properties with their
// accessors, signals, constants and enums; and the project settings that classes declare
// as they register, right after the start-up and once every class was asked. The listing
// is the same, in the same order, whether the classes are asked ancestors first or leaves
// first: asking changes nothing in the registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/method_bind.h"
#include "core/project_settings.h"
#include "main/main.h"
#include "tests/core/os/temp_dir.h"
#include "tests/main/one_node_project.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

std::string value_text(const Variant &p_value) {
	return std::to_string(int(p_value.get_type())) + ":" + text(String(p_value));
}

std::string info_text(const PropertyInfo &p_info) {
	return std::to_string(int(p_info.type)) + " " + text(p_info.name) + " " + std::to_string(int(p_info.hint)) + " \"" +
			text(p_info.hint_string) + "\" " + std::to_string(p_info.usage) + " " + text(String(p_info.class_name));
}

std::string bind_text(const MethodBind *p_bind) {
	return p_bind ? text(String(p_bind->get_name())) + "@" + text(p_bind->get_instance_class_name()) : "-";
}

// One class's own members, each table in the order the registry lists it.
std::vector<std::string> class_members(const StringName &p_class) {
	std::vector<std::string> lines;
	const ClassDB::ClassRecord *record = ClassDB::get_class_record(p_class);
	lines.push_back("class " + text(p_class) + " < " + text(String(ClassDB::get_parent_class(p_class))));
	if (!record) {
		lines.push_back("no record");
		return lines;
	}

	List<MethodSignature> methods;
	ClassDB::get_method_list(p_class, &methods, true);
	for (const List<MethodSignature>::Element *m = methods.front(); m; m = m->next()) {
		const MethodBind *bind = ClassDB::get_method(p_class, StringName(m->get().name));
		std::string line = "method " + text(m->get().name) + " " + bind_text(bind);
		if (bind) {
			line += " flags " + std::to_string(bind->get_hint_flags()) + " args " + std::to_string(bind->get_argument_count());
			for (int i = 0; i < bind->get_default_arguments().size(); i++) {
				line += " " + value_text(bind->get_default_arguments()[i]);
			}
		}
		lines.push_back(line);
	}

	List<PropertyInfo> properties;
	ClassDB::get_property_list(p_class, &properties, true);
	for (const List<PropertyInfo>::Element *p = properties.front(); p; p = p->next()) {
		std::string line = "property " + info_text(p->get());
		if (const ClassDB::PropertyAccessor *accessor = record->accessor_table.getptr(StringName(p->get().name))) {
			line += " | " + std::to_string(accessor->index) + " " + std::to_string(int(accessor->type)) + " set " +
					text(String(accessor->setter())) + " " + bind_text(accessor->setter_bind) + " get " +
					text(String(accessor->getter())) + " " + bind_text(accessor->getter_bind);
		}
		lines.push_back(line);
	}

	List<MethodSignature> signals;
	ClassDB::get_signal_list(p_class, &signals, true);
	for (const List<MethodSignature>::Element *s = signals.front(); s; s = s->next()) {
		std::string line = "signal " + text(s->get().name);
		for (const List<PropertyInfo>::Element *a = s->get().arguments.front(); a; a = a->next()) {
			line += " (" + info_text(a->get()) + ")";
		}
		lines.push_back(line);
	}

	List<String> constants;
	ClassDB::get_integer_constant_list(p_class, &constants, true);
	for (const List<String>::Element *c = constants.front(); c; c = c->next()) {
		lines.push_back("constant " + text(c->get()) + " = " + std::to_string(ClassDB::get_integer_constant(p_class, StringName(c->get()))));
	}

	const StringName *key = nullptr;
	while ((key = record->enum_table.next(key))) {
		List<StringName> enum_constants;
		ClassDB::get_enum_constants(p_class, *key, &enum_constants);
		std::string line = "enum " + text(String(*key));
		for (const List<StringName>::Element *c = enum_constants.front(); c; c = c->next()) {
			line += " " + text(String(c->get()));
		}
		lines.push_back(line);
	}
	return lines;
}

// Settings that classes declare as they register their members: which, in what order.
std::vector<std::string> settings_listing(const char *p_when) {
	std::vector<std::string> lines;
	ProjectSettings *settings = ProjectSettings::get_singleton();
	List<PropertyInfo> list;
	settings->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		lines.push_back(std::string(p_when) + " setting " + info_text(e->get()) + " order " +
				std::to_string(settings->get_order(e->get().name)) + " = " + value_text(settings->property_get_revert(e->get().name)));
	}
	return lines;
}

int depth_of(const StringName &p_class) {
	int depth = 0;
	for (StringName c = ClassDB::get_parent_class_quiet(p_class); !c.empty(); c = ClassDB::get_parent_class_quiet(c)) {
		depth++;
	}
	return depth;
}

enum AskingOrder {
	ANCESTORS_FIRST,
	LEAVES_FIRST,
};

// In a child process (setup brings up the engine core, which this test program already
// holds): a whole setup, then every class's members written to p_path, by class name,
// followed by every report made while they were asked for. Ends the child with 0 when
// every expectation held.
void list_after_setup(AskingOrder p_order, const std::string &p_path) {
	{
		TempDir dir;
		write_one_node_project(dir);

		std::vector<std::string> options = { "zarvo", "--path", dir.path(), "--quiet" };
		std::vector<char *> argv;
		for (std::string &option : options) {
			argv.push_back(&option[0]);
		}
		argv.push_back(nullptr);
		ASSERT_EQ(Main::setup("zarvo", int(options.size()) - 1, argv.data() + 1), OK);
		const std::vector<std::string> settings_at_start = settings_listing("after setup");

		List<StringName> class_list;
		ClassDB::get_class_list(&class_list);
		std::vector<StringName> classes;
		for (const List<StringName>::Element *c = class_list.front(); c; c = c->next()) {
			classes.push_back(c->get());
		}
		ASSERT_GT(classes.size(), 600u);
		std::stable_sort(classes.begin(), classes.end(), [p_order](const StringName &a, const StringName &b) {
			return p_order == LEAVES_FIRST ? depth_of(a) > depth_of(b) : depth_of(a) < depth_of(b);
		});

		std::map<std::string, std::vector<std::string>> listing;
		ReportCapture capture;
		for (const StringName &c : classes) {
			listing[text(String(c))] = class_members(c);
		}
		std::ofstream out(p_path);
		// Which classes, not their order: the order of the list follows the names' records,
		// which need not be interned in the same order.
		out << "classes";
		for (const auto &entry : listing) {
			out << " " << entry.first;
		}
		out << "\n";
		for (const std::string &line : settings_at_start) {
			out << line << "\n";
		}
		for (const std::string &line : settings_listing("after every class was asked")) {
			out << line << "\n";
		}
		for (const auto &entry : listing) {
			for (const std::string &line : entry.second) {
				out << line << "\n";
			}
		}
		for (const ReportCapture::Report &report : capture.reports) {
			out << "report " << report.function << " " << report.condition << " " << report.message << "\n";
		}
		out.close();
		Main::cleanup();
	}
	exit(::testing::Test::HasFailure() ? 1 : 0);
}

std::vector<std::string> read_lines(const std::string &p_path) {
	std::vector<std::string> lines;
	std::ifstream in(p_path);
	for (std::string line; std::getline(in, line);) {
		lines.push_back(line);
	}
	return lines;
}

} // namespace

TEST(ClassMembersDeathTest, EveryClassListsTheSameWhicheverIsAskedFirst) {
	// The children run this body again: they write where the first run chose.
	const char *kept = getenv("ZARVO_TEST_CLASS_MEMBERS_DIR");
	std::unique_ptr<TempDir> dir;
	std::string path;
	if (kept) {
		path = kept;
	} else {
		dir.reset(new TempDir);
		path = dir->path();
		setenv("ZARVO_TEST_CLASS_MEMBERS_DIR", path.c_str(), 1);
	}
	const std::string ancestors_first = path + "/ancestors_first.txt";
	const std::string leaves_first = path + "/leaves_first.txt";
	EXPECT_EXIT(list_after_setup(ANCESTORS_FIRST, ancestors_first), ::testing::ExitedWithCode(0), "");
	EXPECT_EXIT(list_after_setup(LEAVES_FIRST, leaves_first), ::testing::ExitedWithCode(0), "");
	if (!kept) {
		unsetenv("ZARVO_TEST_CLASS_MEMBERS_DIR");
	}

	const std::vector<std::string> expected = read_lines(ancestors_first);
	const std::vector<std::string> lines = read_lines(leaves_first);
	ASSERT_GT(expected.size(), 10000u);
	size_t differ = 0;
	while (differ < expected.size() && differ < lines.size() && expected[differ] == lines[differ]) {
		differ++;
	}
	EXPECT_EQ(differ, std::max(expected.size(), lines.size()))
			<< "the listings differ at line " << differ << ":\n  ancestors first: "
			<< (differ < expected.size() ? expected[differ] : "(end)")
			<< "\n  leaves first:    " << (differ < lines.size() ? lines[differ] : "(end)");
}
