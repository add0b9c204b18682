#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/object.h"
#include "core/script_language.h"

namespace {

std::vector<std::string> keys_of(const Dictionary &p_dict) {
	std::vector<std::string> keys;
	const Variant *key = nullptr;
	while ((key = p_dict.next(key))) {
		keys.push_back(String(*key).utf8().get_data());
	}
	return keys;
}

} // namespace

TEST(PropertyInfoRecord, DefaultsAndResourceHint) {
	const PropertyInfo empty;
	EXPECT_EQ(empty.type, Variant::NIL);
	EXPECT_EQ(empty.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(empty.usage, 7u);

	const PropertyInfo texture(Variant::OBJECT, "tex", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT, "Ignored");
	EXPECT_TRUE(texture.class_name == "Texture");
	const PropertyInfo plain(Variant::OBJECT, "node", PROPERTY_HINT_NONE, "Texture", PROPERTY_USAGE_DEFAULT, "Node");
	EXPECT_TRUE(plain.class_name == "Node");

	PropertyInfo self = texture;
	self = self;
	EXPECT_TRUE(self.class_name == "Texture");
	EXPECT_TRUE(self.name == "tex");
}

TEST(PropertyInfoRecord, DictionaryForm) {
	const Dictionary d = PropertyInfo().to_dict();
	EXPECT_EQ(keys_of(d), (std::vector<std::string>{ "name", "class_name", "type", "hint", "hint_string", "usage" }));
	EXPECT_TRUE(String(d.get_or_nil("name")) == "");
	EXPECT_EQ(d.get_or_nil("class_name").get_type(), Variant::STRING);
	EXPECT_EQ(int(d.get_or_nil("usage")), 7);

	const PropertyInfo from_empty = PropertyInfo::from_dict(Dictionary());
	EXPECT_EQ(from_empty.usage, 7u);
	EXPECT_EQ(from_empty.type, Variant::NIL);

	const PropertyInfo source(Variant::OBJECT, "tex", PROPERTY_HINT_RESOURCE_TYPE, "Texture", 3);
	const PropertyInfo back = PropertyInfo::from_dict(source.to_dict());
	EXPECT_EQ(back.type, Variant::OBJECT);
	EXPECT_TRUE(back.name == "tex");
	EXPECT_TRUE(back.class_name == "Texture");
	EXPECT_EQ(back.hint, PROPERTY_HINT_RESOURCE_TYPE);
	EXPECT_TRUE(back.hint_string == "Texture");
	EXPECT_EQ(back.usage, 3u);

	// The class name comes from its own key only.
	Dictionary hint_only;
	hint_only["hint"] = int(PROPERTY_HINT_RESOURCE_TYPE);
	hint_only["hint_string"] = "Texture";
	EXPECT_TRUE(PropertyInfo::from_dict(hint_only).class_name.empty());
}

TEST(MethodSignatureRecord, ConstructorsAndDictionaryRoundTrip) {
	const MethodSignature empty = MethodSignature::from_dict(Dictionary());
	EXPECT_EQ(empty.flags, 1u);
	EXPECT_EQ(empty.id, 0);
	EXPECT_EQ(empty.arguments.size(), 0);

	const MethodSignature helper(Variant::BOOL, "check", PropertyInfo(Variant::INT, "a"), PropertyInfo(Variant::STRING, "b"));
	EXPECT_EQ(helper.arguments.size(), 2);
	EXPECT_EQ(helper.flags, 1u);
	EXPECT_EQ(helper.return_info.type, Variant::BOOL);
	EXPECT_EQ(helper.return_info.usage, 7u);
	EXPECT_TRUE(helper.return_info.name.empty());

	MethodSignature source("move", PropertyInfo(Variant::VECTOR2, "to"), PropertyInfo(Variant::REAL, "speed"),
			PropertyInfo(Variant::BOOL, "snap"));
	source.flags = METHOD_FLAG_NORMAL | METHOD_FLAG_CONST;
	source.id = 12;
	source.return_info.type = Variant::INT;
	source.default_arguments.push_back(1.5);
	source.default_arguments.push_back(true);

	const Dictionary d = source.to_dict();
	EXPECT_EQ(keys_of(d), (std::vector<std::string>{ "name", "args", "default_args", "flags", "id", "return" }));
	EXPECT_EQ(int(d.get_or_nil("id")), 12);

	const MethodSignature back = MethodSignature::from_dict(d);
	EXPECT_TRUE(back.name == "move");
	EXPECT_EQ(back.flags, source.flags);
	EXPECT_EQ(back.id, 0) << "the id is not read back";
	EXPECT_EQ(back.return_info.type, Variant::INT);
	ASSERT_EQ(back.arguments.size(), 3);
	EXPECT_TRUE(back.arguments[0].name == "to");
	EXPECT_EQ(back.arguments[1].type, Variant::REAL);
	EXPECT_TRUE(back.arguments[2].name == "snap");
	ASSERT_EQ(back.default_arguments.size(), 2);
	EXPECT_EQ(double(back.default_arguments[0]), 1.5);
	EXPECT_TRUE(bool(back.default_arguments[1]));

	// Values of the wrong kind convert quietly.
	Dictionary odd;
	odd["args"] = 5;
	odd["return"] = "not a dictionary";
	const MethodSignature quiet = MethodSignature::from_dict(odd);
	EXPECT_EQ(quiet.arguments.size(), 0);
	EXPECT_EQ(quiet.return_info.usage, 7u);

	const Array list = convert_property_list(&source.arguments);
	ASSERT_EQ(list.size(), 3);
	EXPECT_TRUE(String(Dictionary(list[1]).get_or_nil("name")) == "speed");
}

TEST(MethodSignatureRecord, AssignmentReplacesEveryField) {
	MethodSignature three("three", PropertyInfo(Variant::INT, "a"), PropertyInfo(Variant::INT, "b"),
			PropertyInfo(Variant::INT, "c"));
	MethodSignature none("none");
	MethodSignature target = three;
	target = none;
	EXPECT_TRUE(target.name == "none");
	EXPECT_TRUE(target.arguments.empty());
	target = three;
	ASSERT_EQ(target.arguments.size(), 3);
	EXPECT_TRUE(target.arguments[2].name == "c");
	three.arguments.clear();
	EXPECT_EQ(target.arguments.size(), 3) << "the argument list is copied, not shared";
}

TEST(CompletionOptionRecord, CopiesShareTextsAndCountTheIcon) {
	Ref<Resource> icon;
	icon.create_new();
	CompletionOption option("print", CompletionOption::KIND_PLAIN_TEXT);
	EXPECT_TRUE(option.display == "print");
	EXPECT_TRUE(option.insert_text == "print");
	option.icon = icon;
	option.default_value = Array();
	EXPECT_EQ(icon->get_reference_count(), 2u);
	{
		CompletionOption copy;
		copy = option;
		EXPECT_EQ(icon->get_reference_count(), 3u);
		EXPECT_TRUE(copy.insert_text == "print");
		EXPECT_EQ(copy.kind, 9);
	}
	EXPECT_EQ(icon->get_reference_count(), 2u);

	// Replacing the last handle deletes the old icon.
	const ObjectID old_id = icon->get_instance_id();
	icon.unref();
	option = CompletionOption("other", CompletionOption::KIND_PLAIN_TEXT);
	EXPECT_EQ(ObjectDB::get_instance(old_id), nullptr);
	EXPECT_TRUE(option.icon.is_null());
}
