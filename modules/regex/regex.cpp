#include "modules/regex/regex.h"

#include "core/class_db.h"
#include "core/error_macros.h"

namespace {

const char *const REGEX_FILE = "modules/regex/regex";

// The library's text for an error code.
String library_message(int p_code) {
	PCRE2_UCHAR32 buffer[256];
	const int length = pcre2_get_error_message_32(p_code, buffer, 256);
	return length > 0 ? String(reinterpret_cast<const CharType *>(buffer), length) : String();
}

// The match data and match context of one call, freed when it ends.
struct MatchScratch {
	pcre2_match_data_32 *data = nullptr;
	pcre2_match_context_32 *context = nullptr;

	MatchScratch(const pcre2_code_32 *p_code, pcre2_general_context_32 *p_general) {
		context = pcre2_support::create_match_context(p_general);
		data = pcre2_match_data_create_from_pattern_32(p_code, p_general);
	}
	~MatchScratch() {
		pcre2_match_data_free_32(data);
		pcre2_match_context_free_32(context);
	}
	MatchScratch(const MatchScratch &) = delete;
	MatchScratch &operator=(const MatchScratch &) = delete;
};

} // namespace

// ---- RegExMatch ----

void RegExMatch::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_subject", &RegExMatch::get_subject);
	ClassDB::bind_method("get_group_count", &RegExMatch::get_group_count);
	ClassDB::bind_method("get_names", &RegExMatch::get_names);
	ClassDB::bind_method("get_strings", &RegExMatch::get_strings);
	ClassDB::bind_method("get_string", &RegExMatch::get_string, 0);
	ClassDB::bind_method("get_start", &RegExMatch::get_start, 0);
	ClassDB::bind_method("get_end", &RegExMatch::get_end, 0);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "subject"), "", "get_subject");
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "names"), "", "get_names");
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "strings"), "", "get_strings");
}

int32_t RegExMatch::find_group(const Variant &p_name) const {
	if (p_name.get_type() == Variant::INT || p_name.get_type() == Variant::REAL) {
		const int32_t index = int32_t(int64_t(p_name));
		// Negative numbers stay negative: callers take any negative result as not found.
		return index < spans.size() ? index : -1;
	}
	if (p_name.get_type() == Variant::STRING) {
		const Map<String, int32_t>::Element *e = names.find(String(p_name));
		return e ? e->value() : -1;
	}
	return -1;
}

int RegExMatch::get_group_count() const {
	return spans.empty() ? 0 : spans.size() - 1;
}

Dictionary RegExMatch::get_names() const {
	Dictionary result;
	for (const Map<String, int32_t>::Element *e = names.front(); e; e = e->next()) {
		result[e->key()] = e->value();
	}
	return result;
}

Array RegExMatch::get_strings() const {
	Array result;
	for (int i = 0; i < spans.size(); i++) {
		const GroupSpan &span = spans[i];
		result.push_back(span.start == -1 ? String() : subject.substr(span.start, span.end - span.start));
	}
	return result;
}

String RegExMatch::get_string(const Variant &p_name) const {
	const int32_t index = find_group(p_name);
	if (index < 0 || spans[index].start == -1) {
		return String();
	}
	return subject.substr(spans[index].start, spans[index].end - spans[index].start);
}

int RegExMatch::get_start(const Variant &p_name) const {
	const int32_t index = find_group(p_name);
	return index < 0 ? -1 : spans[index].start;
}

int RegExMatch::get_end(const Variant &p_name) const {
	const int32_t index = find_group(p_name);
	return index < 0 ? -1 : spans[index].end;
}

// ---- RegEx ----

void RegEx::register_methods() {
	ClassDB::bind_method("clear", &RegEx::clear);
	ClassDB::bind_method("compile", &RegEx::compile);
	ClassDB::bind_method("search", &RegEx::search, 0, -1);
	ClassDB::bind_method("search_all", &RegEx::search_all, 0, -1);
	ClassDB::bind_method("sub", &RegEx::sub, false, 0, -1);
	ClassDB::bind_method("is_valid", &RegEx::is_valid);
	ClassDB::bind_method("get_pattern", &RegEx::get_pattern);
	ClassDB::bind_method("get_group_count", &RegEx::get_group_count);
	ClassDB::bind_method("get_names", &RegEx::get_names);
}

RegEx::RegEx() {
	general_context = pcre2_support::create_general_context();
}

RegEx::~RegEx() {
	if (code) {
		pcre2_code_free_32(code);
	}
	pcre2_general_context_free_32(general_context);
}

void RegEx::clear() {
	if (code) {
		pcre2_code_free_32(code);
		code = nullptr;
	}
	named_groups.clear();
}

Error RegEx::compile(const String &p_pattern) {
	pattern = p_pattern;
	clear();
	String error;
	code = pcre2_support::compile(p_pattern, PCRE2_DUPNAMES, general_context, error);
	if (!code) {
		report_error("compile", REGEX_FILE, __LINE__, error);
		return FAILED;
	}
	uint32_t name_count = 0;
	uint32_t entry_size = 0;
	PCRE2_SPTR32 table = nullptr;
	pcre2_pattern_info_32(code, PCRE2_INFO_NAMECOUNT, &name_count);
	pcre2_pattern_info_32(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
	pcre2_pattern_info_32(code, PCRE2_INFO_NAMETABLE, &table);
	named_groups.resize(int(name_count));
	NamedGroup *named = named_groups.ptrw();
	for (uint32_t i = 0; i < name_count; i++) {
		const PCRE2_SPTR32 entry = table + i * entry_size;
		named[i].group = int32_t(entry[0]);
		named[i].name = String(reinterpret_cast<const CharType *>(entry + 1));
	}
	return OK;
}

Ref<RegExMatch> RegEx::match_at(const String &p_subject, int p_offset, int p_end) const {
	// Every search makes its result before matching and drops it when nothing matches.
	// The handle takes the new object's first count directly: create_new would share it
	// into this handle and drop its own count again, two atomic steps per match for nothing.
	RegExMatch *made = new_object<RegExMatch>();
	made->post_initialize();
	Ref<RegExMatch> result(made);
	const int length = p_subject.length();
	const int end = (p_end < 0 || p_end >= length) ? length : p_end;

	MatchScratch scratch(code, general_context);
	if (!scratch.data) {
		return Ref<RegExMatch>();
	}
	// A negative offset becomes a huge one, which the library refuses as no match.
	const int matched = pcre2_match_32(code, pcre2_support::code_units(p_subject), PCRE2_SIZE(end),
			PCRE2_SIZE(int64_t(p_offset)), 0, scratch.data, scratch.context);
	if (matched < 0) {
		return Ref<RegExMatch>();
	}
	const uint32_t pairs = pcre2_get_ovector_count_32(scratch.data);
	const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_32(scratch.data);
	result->spans.resize(int(pairs));
	RegExMatch::GroupSpan *spans = result->spans.ptrw();
	for (uint32_t i = 0; i < pairs; i++) {
		// An unset group is all bits set: -1 for both.
		spans[i].start = int32_t(uint32_t(ovector[i * 2]));
		spans[i].end = int32_t(uint32_t(ovector[i * 2 + 1]));
	}
	result->subject = p_subject;

	// The table is in name order, and groups sharing a name in pattern order: of several
	// groups with one name, the first that took part holds it.
	const NamedGroup *named = named_groups.ptr();
	for (int i = 0; i < named_groups.size(); i++) {
		const int32_t group = named[i].group;
		if (group >= int32_t(pairs) || spans[group].start == -1) {
			continue;
		}
		if (!result->names.has(named[i].name)) {
			result->names.insert(named[i].name, group);
		}
	}
	return result;
}

Ref<RegExMatch> RegEx::search(const String &p_subject, int p_offset, int p_end) const {
	if (!is_valid()) {
		report_error("search", REGEX_FILE, __LINE__, "Condition \"!is_valid()\" is true. Returned: nullptr");
		return Ref<RegExMatch>();
	}
	return match_at(p_subject, p_offset, p_end);
}

// Each search starts where the last match ended; a match that ends there again (an empty
// match, or one followed by an empty match at its end) ends the list, so the list holds at
// most one match per end position.
Array RegEx::search_all(const String &p_subject, int p_offset, int p_end) const {
	Array result;
	int previous_end = -1;
	Ref<RegExMatch> m = search(p_subject, p_offset, p_end);
	while (m.is_valid() && m->get_end(0) != previous_end) {
		result.push_back(m);
		previous_end = m->get_end(0);
		m = match_at(p_subject, previous_end, p_end);
	}
	return result;
}

String RegEx::sub(const String &p_subject, const String &p_replacement, bool p_all, int p_offset, int p_end) const {
	if (!is_valid()) {
		report_error("sub", REGEX_FILE, __LINE__, "Condition \"!is_valid()\" is true. Returned: String()");
		return String();
	}
	const int length = p_subject.length();
	PCRE2_SIZE out_length = PCRE2_SIZE(length) + 1;
	Vector<CharType> buffer;
	buffer.resize(int(out_length) + 1);
	const int cut = (p_end >= 0 && p_end < length) ? p_end : length;

	MatchScratch scratch(code, general_context);
	if (!scratch.data) {
		return String();
	}
	const uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | (p_all ? PCRE2_SUBSTITUTE_GLOBAL : 0);
	int result = pcre2_substitute_32(code, pcre2_support::code_units(p_subject), PCRE2_SIZE(cut), PCRE2_SIZE(int64_t(p_offset)),
			options, scratch.data, scratch.context, pcre2_support::code_units(p_replacement), PCRE2_SIZE(p_replacement.length()),
			reinterpret_cast<PCRE2_UCHAR32 *>(buffer.ptrw()), &out_length);
	if (result == PCRE2_ERROR_NOMEMORY) {
		// The library has put the length it needs into out_length: one more try.
		buffer.resize(int(out_length) + 1);
		result = pcre2_substitute_32(code, pcre2_support::code_units(p_subject), PCRE2_SIZE(cut),
				PCRE2_SIZE(int64_t(p_offset)), options, scratch.data, scratch.context,
				pcre2_support::code_units(p_replacement), PCRE2_SIZE(p_replacement.length()),
				reinterpret_cast<PCRE2_UCHAR32 *>(buffer.ptrw()), &out_length);
	}
	if (result == PCRE2_ERROR_NOSUBSTRING || result == PCRE2_ERROR_UNSET) {
		// A replacement that names a group the pattern lacks, or one that did not take
		// part, is the caller's mistake: said, not passed off as an empty result.
		report_error("sub", REGEX_FILE, __LINE__, library_message(result));
		return String();
	}
	if (result < 0 || out_length == 0) {
		return String();
	}
	int kept = 0;
	const CharType *text = buffer.ptr();
	while (kept < int(out_length) && text[kept] != 0) {
		kept++;
	}
	return String(text, kept);
}

int RegEx::get_group_count() const {
	if (!is_valid()) {
		report_error("get_group_count", REGEX_FILE, __LINE__, "Condition \"!is_valid()\" is true. Returned: 0");
		return 0;
	}
	uint32_t count = 0;
	pcre2_pattern_info_32(code, PCRE2_INFO_CAPTURECOUNT, &count);
	return int(count);
}

Array RegEx::get_names() const {
	Array result;
	if (!is_valid()) {
		report_error("get_names", REGEX_FILE, __LINE__, "Condition \"!is_valid()\" is true. Returned: result");
		return result;
	}
	const NamedGroup *named = named_groups.ptr();
	for (int i = 0; i < named_groups.size(); i++) {
		if (!result.has(named[i].name)) {
			result.push_back(named[i].name);
		}
	}
	return result;
}
