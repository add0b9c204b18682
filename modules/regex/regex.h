#ifndef ZARVO_REGEX_H
#define ZARVO_REGEX_H

// Regular expressions on PCRE2 in code points: RegEx holds one compiled pattern and finds
// the first match, every match, or substitutes; RegExMatch is one match's subject, group
// spans and the names of the groups that took part.

#include <cstdint>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/map.h"
#include "core/pcre2_support.h"
#include "core/reference.h"
#include "core/vector.h"

class RegExMatch : public Reference {
	ZARVO_CLASS(RegExMatch, Reference);

	friend class RegEx;

	struct GroupSpan {
		int32_t start = -1;
		int32_t end = -1;
	};

	String subject;
	Vector<GroupSpan> spans;
	Map<String, int32_t> names;

protected:
	static void register_methods();

public:
	// Made for every successful search: a constructor of its own keeps the object from
	// being zero-filled as a whole before its members are built.
	RegExMatch() {}

	// The index in spans of a group given by number or name; negative when not found.
	int32_t find_group(const Variant &p_name) const;

	String get_subject() const { return subject; }
	int get_group_count() const;
	Dictionary get_names() const;
	Array get_strings() const;
	String get_string(const Variant &p_name = 0) const;
	int get_start(const Variant &p_name = 0) const;
	int get_end(const Variant &p_name = 0) const;
};

class RegEx : public Reference {
	ZARVO_CLASS(RegEx, Reference);

	pcre2_general_context_32 *general_context = nullptr;
	pcre2_code_32 *code = nullptr;
	String pattern;

	// The compiled pattern's name table, read once when it compiles: every match then
	// shares these names instead of building them from the table again.
	struct NamedGroup {
		int32_t group = 0;
		String name;
	};
	Vector<NamedGroup> named_groups;

	Ref<RegExMatch> match_at(const String &p_subject, int p_offset, int p_end) const;

protected:
	static void register_methods();

public:
	void clear();
	Error compile(const String &p_pattern);

	Ref<RegExMatch> search(const String &p_subject, int p_offset = 0, int p_end = -1) const;
	Array search_all(const String &p_subject, int p_offset = 0, int p_end = -1) const;
	String sub(const String &p_subject, const String &p_replacement, bool p_all = false, int p_offset = 0, int p_end = -1) const;

	bool is_valid() const { return code != nullptr; }
	String get_pattern() const { return pattern; }
	int get_group_count() const;
	Array get_names() const;

	RegEx();
	~RegEx();
};

#endif // ZARVO_REGEX_H
