#ifndef ZARVO_NOISE_TEXTURE_H
#define ZARVO_NOISE_TEXTURE_H

// A texture whose pixels come from an OpenSimplexNoise: grey-scale, optionally tileable,
// optionally a normal map. Every change queues one deferred regeneration; the first runs
// on the main thread, every later one on one worker thread, whose image comes back to the
// main thread by a deferred call. The worker reads a snapshot taken when it starts (the
// properties and a private copy of the noise), so the main thread may change anything
// meanwhile; a change then owes one more generation, made once the worker is collected.

#include "core/os/thread.h"
#include "modules/opensimplex/open_simplex_noise.h"
#include "scene/resources/texture.h"

class NoiseTexture : public Texture {
	ZARVO_CLASS(NoiseTexture, Texture);

	// What one generation reads.
	struct Settings {
		Ref<OpenSimplexNoise> noise;
		int width = 512;
		int height = 512;
		bool seamless = false;
		bool as_normalmap = false;
		float bump_strength = 8.0f;
	};

	Ref<Image> generated_image;
	Thread generator_thread;
	bool first_update = true;
	bool update_pending = false;
	bool regen_pending = false;
	RID texture_rid;
	uint32_t flags = FLAGS_DEFAULT;
	Ref<OpenSimplexNoise> noise;
	int width = 512;
	int height = 512;
	bool seamless = false;
	bool as_normalmap = false;
	float bump_strength = 8.0f;
	// The worker's snapshot: written on the main thread before the worker starts, read only
	// by the worker, dropped once it is collected.
	Settings worker_settings;

	Settings current_settings() const;
	static Ref<Image> generate(const Settings &p_settings);
	static void _generate_in_worker(void *p_texture);
	void start_worker();
	void _apply_image(const Ref<Image> &p_image);

protected:
	static void register_methods();
	void validate_property(PropertyInfo &p_property) const override;

public:
	void _update_texture();
	void _queue_update();
	Ref<Image> _generate_texture();
	void _thread_done(const Ref<Image> &p_image);

	void set_width(int p_width);
	void set_height(int p_height);
	void set_noise(const Ref<OpenSimplexNoise> &p_noise);
	Ref<OpenSimplexNoise> get_noise() { return noise; }
	void set_seamless(bool p_seamless);
	bool get_seamless() { return seamless; }
	void set_as_normalmap(bool p_as_normalmap);
	bool is_normalmap() { return as_normalmap; }
	void set_bump_strength(float p_bump_strength);
	float get_bump_strength() { return bump_strength; }

	RID get_rid() const override { return texture_rid; }
	int get_width() const override { return width; }
	int get_height() const override { return height; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }
	Ref<Image> get_data() const override { return generated_image; }

	// Whether a worker has been started and not yet collected.
	bool is_generating() const { return generator_thread.is_started(); }

	NoiseTexture();
	~NoiseTexture();
};

#endif // ZARVO_NOISE_TEXTURE_H
