#include "scene/3d/area.h"

#include "core/class_db.h"
#include "scene/audio/audio_stream_player.h"

StringName Area::get_audio_bus() const {
	return audio_player_bus_or_master(audio_bus);
}

StringName Area::get_reverb_bus() const {
	return audio_player_bus_or_master(reverb_bus);
}

void Area::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_audio_bus_override", &Area::set_audio_bus_override);
	ClassDB::bind_method("is_overriding_audio_bus", &Area::is_overriding_audio_bus);
	ClassDB::bind_method("set_audio_bus", &Area::set_audio_bus);
	ClassDB::bind_method("get_audio_bus", &Area::get_audio_bus);
	ClassDB::bind_method("set_use_reverb_bus", &Area::set_use_reverb_bus);
	ClassDB::bind_method("is_using_reverb_bus", &Area::is_using_reverb_bus);
	ClassDB::bind_method("set_reverb_bus", &Area::set_reverb_bus);
	ClassDB::bind_method("get_reverb_bus", &Area::get_reverb_bus);
	ClassDB::bind_method("set_reverb_amount", &Area::set_reverb_amount);
	ClassDB::bind_method("get_reverb_amount", &Area::get_reverb_amount);
	ClassDB::bind_method("set_reverb_uniformity", &Area::set_reverb_uniformity);
	ClassDB::bind_method("get_reverb_uniformity", &Area::get_reverb_uniformity);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "audio_bus_override"), "set_audio_bus_override",
			"is_overriding_audio_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "audio_bus_name", PROPERTY_HINT_ENUM, ""), "set_audio_bus",
			"get_audio_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "reverb_bus_enable"), "set_use_reverb_bus",
			"is_using_reverb_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "reverb_bus_name", PROPERTY_HINT_ENUM, ""), "set_reverb_bus",
			"get_reverb_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "reverb_bus_amount", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_reverb_amount", "get_reverb_amount");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "reverb_bus_uniformity", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_reverb_uniformity", "get_reverb_uniformity");
}
