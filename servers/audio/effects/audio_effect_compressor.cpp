#include "servers/audio/effects/audio_effect_compressor.h"

#include <cmath>

#include "core/class_db.h"
#include "servers/audio_server.h"

void AudioEffectCompressorInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	AudioServer *server = AudioServer::get_singleton();
	const float threshold = db_to_linear(base->threshold);
	const float sample_rate = server ? server->get_mix_rate() : 44100.0f;
	// A negative time would give a coefficient above one and a level that grows without
	// bound: it counts as zero, an instant change. Each parameter is read once, so its
	// check and its use see the same value.
	const float attack_param = base->attack_us;
	const float release_param = base->release_ms;
	const float attack_us = attack_param < 0.0f ? 0.0f : attack_param;
	const float release_ms = release_param < 0.0f ? 0.0f : release_param;
	const float attack = expf(-1.0f / ((attack_us / 1000000.0f) * sample_rate));
	const float release = expf(-1.0f / ((release_ms / 1000.0f) * sample_rate));
	const float makeup = db_to_linear(base->gain);
	const float mix = base->mix;
	// A ratio of zero or below has no meaning (the gain divides by it): it compresses nothing.
	const float ratio_param = base->ratio;
	const float ratio = ratio_param <= 0.0f ? 1.0f : ratio_param;

	const AudioFrame *detect = p_src;
	if (server && !base->sidechain.empty() && channel_index != -1) {
		// An unknown name finds bus 0: only a bus that carries the name drives the detector.
		const int bus = server->find_bus_index(base->sidechain);
		if (bus >= 0 && bus < server->get_bus_count() && server->get_bus_name(bus) == String(base->sidechain)) {
			const AudioFrame *buf = server->thread_get_channel_mix_buffer(bus, channel_index);
			if (buf) {
				detect = buf;
			}
		}
	}

	for (int i = 0; i < p_frame_count; i++) {
		const float peak = std::fmax(std::fabs(detect[i].l), std::fabs(detect[i].r));
		float overdb = float(double(std::log(peak / threshold)) * 8.685889638065037) * 2.08136898f;
		// Below the threshold, and a detection sample that is not a number, add nothing:
		// otherwise one bad sample would hold the level at NaN for good.
		if (!(overdb > 0.0f)) {
			overdb = 0.0f;
		}
		if (overdb > rundb) {
			rundb = overdb + attack * (rundb - overdb);
		} else {
			rundb = overdb + release * (rundb - overdb);
		}
		if (!std::isfinite(rundb)) {
			rundb = 0.0f; // an infinite peak leaves no level to release from
		}
		const float gr = float(std::exp(double((-rundb * (ratio - 1.0f)) / ratio) * 0.11512925464970228));
		const AudioFrame s = p_src[i];
		p_dst[i].l = ((gr * s.l) * makeup) * mix + s.l * (1.0f - mix);
		p_dst[i].r = ((gr * s.r) * makeup) * mix + s.r * (1.0f - mix);
	}
}

Ref<AudioEffectInstance> AudioEffectCompressor::instance() {
	Ref<AudioEffectCompressorInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectCompressor>(this);
	ins->rundb = 0.0f;
	ins->channel_index = -1;
	return ins;
}

void AudioEffectCompressor::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "sidechain") {
		return;
	}
	// An empty first choice stands for no side chain.
	String buses;
	AudioServer *server = AudioServer::get_singleton();
	for (int i = 0; server && i < server->get_bus_count(); i++) {
		buses += ",";
		buses += server->get_bus_name(i);
	}
	p_property.hint_string = buses;
}

void AudioEffectCompressor::set_threshold(float p_threshold) {
	threshold = p_threshold;
}

float AudioEffectCompressor::get_threshold() const {
	return threshold;
}

void AudioEffectCompressor::set_ratio(float p_ratio) {
	ratio = p_ratio;
}

float AudioEffectCompressor::get_ratio() const {
	return ratio;
}

void AudioEffectCompressor::set_gain(float p_gain) {
	gain = p_gain;
}

float AudioEffectCompressor::get_gain() const {
	return gain;
}

void AudioEffectCompressor::set_attack_us(float p_attack_us) {
	attack_us = p_attack_us;
}

float AudioEffectCompressor::get_attack_us() const {
	return attack_us;
}

void AudioEffectCompressor::set_release_ms(float p_release_ms) {
	release_ms = p_release_ms;
}

float AudioEffectCompressor::get_release_ms() const {
	return release_ms;
}

void AudioEffectCompressor::set_mix(float p_mix) {
	mix = p_mix;
}

float AudioEffectCompressor::get_mix() const {
	return mix;
}

void AudioEffectCompressor::set_sidechain(const StringName &p_sidechain) {
	// The mixing thread reads the name while it holds the server lock.
	AudioLock lock;
	sidechain = p_sidechain;
}

StringName AudioEffectCompressor::get_sidechain() const {
	return sidechain;
}

void AudioEffectCompressor::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_threshold", &AudioEffectCompressor::set_threshold);
	ClassDB::bind_method("get_threshold", &AudioEffectCompressor::get_threshold);
	ClassDB::bind_method("set_ratio", &AudioEffectCompressor::set_ratio);
	ClassDB::bind_method("get_ratio", &AudioEffectCompressor::get_ratio);
	ClassDB::bind_method("set_gain", &AudioEffectCompressor::set_gain);
	ClassDB::bind_method("get_gain", &AudioEffectCompressor::get_gain);
	ClassDB::bind_method("set_attack_us", &AudioEffectCompressor::set_attack_us);
	ClassDB::bind_method("get_attack_us", &AudioEffectCompressor::get_attack_us);
	ClassDB::bind_method("set_release_ms", &AudioEffectCompressor::set_release_ms);
	ClassDB::bind_method("get_release_ms", &AudioEffectCompressor::get_release_ms);
	ClassDB::bind_method("set_mix", &AudioEffectCompressor::set_mix);
	ClassDB::bind_method("get_mix", &AudioEffectCompressor::get_mix);
	ClassDB::bind_method("set_sidechain", &AudioEffectCompressor::set_sidechain);
	ClassDB::bind_method("get_sidechain", &AudioEffectCompressor::get_sidechain);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "threshold", PROPERTY_HINT_RANGE, "-60,0,0.1"), "set_threshold",
			"get_threshold");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ratio", PROPERTY_HINT_RANGE, "1,48,0.1"), "set_ratio", "get_ratio");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gain", PROPERTY_HINT_RANGE, "-20,20,0.1"), "set_gain", "get_gain");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "attack_us", PROPERTY_HINT_RANGE, "20,2000,1"), "set_attack_us",
			"get_attack_us");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "release_ms", PROPERTY_HINT_RANGE, "20,2000,1"), "set_release_ms",
			"get_release_ms");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mix", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_mix", "get_mix");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "sidechain", PROPERTY_HINT_ENUM), "set_sidechain",
			"get_sidechain");
}
