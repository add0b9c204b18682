#ifndef ZARVO_SKY_H
#define ZARVO_SKY_H

// The backgrounds of 3D worlds. A sky hands the visual server an equirectangular texture
// and the edge of the radiance map derived from it: a panorama sky takes a texture it is
// given, a procedural sky paints its own from two gradients and a sun.

#include <atomic>

#include "core/color.h"
#include "core/image.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

class Sky : public Resource {
	ZARVO_CLASS(Sky, Resource);

public:
	enum RadianceSize : int32_t {
		RADIANCE_SIZE_32,
		RADIANCE_SIZE_64,
		RADIANCE_SIZE_128,
		RADIANCE_SIZE_256,
		RADIANCE_SIZE_512,
		RADIANCE_SIZE_1024,
		RADIANCE_SIZE_2048,
		RADIANCE_SIZE_MAX
	};

private:
	RadianceSize radiance_size = RADIANCE_SIZE_128;

protected:
	// Held while the sky's settings change and while its update reads them: a sky loading
	// on a worker is set up there while the main thread runs the update it queued.
	Mutex state_mutex;

	static void register_methods();
	// The radiance edge in pixels the server is given.
	int get_radiance_edge() const;

public:
	void set_radiance_size(RadianceSize p_size);
	RadianceSize get_radiance_size() const { return radiance_size; }

	// Sends the sky's texture and radiance edge to the server.
	virtual void update_radiance() = 0;

	Sky() = default;
};

class PanoramaSky : public Sky {
	ZARVO_CLASS(PanoramaSky, Sky);

	RID sky_rid;
	Ref<Texture> panorama;

protected:
	static void register_methods();

public:
	void set_panorama(const Ref<Texture> &p_panorama);
	Ref<Texture> get_panorama() const { return panorama; }

	void update_radiance() override;
	RID get_rid() const override { return sky_rid; }

	PanoramaSky();
	~PanoramaSky() override;
};

class ProceduralSky : public Sky {
	ZARVO_CLASS(ProceduralSky, Sky);

public:
	enum TextureSize : int32_t {
		TEXTURE_SIZE_256,
		TEXTURE_SIZE_512,
		TEXTURE_SIZE_1024,
		TEXTURE_SIZE_2048,
		TEXTURE_SIZE_4096,
		TEXTURE_SIZE_MAX
	};

	// Everything a render reads. A render works on its own copy, taken on the main thread
	// when it starts, so the setters never race a worker.
	struct Parameters {
		Color sky_top_color = Color(165 / 255.0f, 214 / 255.0f, 241 / 255.0f, 1.0f);
		Color sky_horizon_color = Color(214 / 255.0f, 234 / 255.0f, 250 / 255.0f, 1.0f);
		float sky_curve = 0.09f;
		float sky_energy = 1.0f;
		Color ground_bottom_color = Color(40 / 255.0f, 47 / 255.0f, 54 / 255.0f, 1.0f);
		Color ground_horizon_color = Color(108 / 255.0f, 101 / 255.0f, 95 / 255.0f, 1.0f);
		float ground_curve = 0.02f;
		float ground_energy = 1.0f;
		Color sun_color = Color(1, 1, 1, 1);
		float sun_latitude = 35.0f;
		float sun_longitude = 0.0f;
		float sun_angle_min = 1.0f;
		float sun_angle_max = 100.0f;
		float sun_curve = 0.05f;
		float sun_energy = 1.0f;
		TextureSize texture_size = TEXTURE_SIZE_1024;
	};

	// The sky image the parameters give, in the shared-exponent format.
	static Ref<Image> render_sky_image(const Parameters &p_parameters);
	static int get_texture_width(TextureSize p_size);

private:
	Thread worker;
	Parameters parameters;
	// The copy the running worker renders; the main thread leaves it alone until it has
	// joined the worker.
	Parameters worker_parameters;
	RID sky_rid;
	RID texture_rid;
	Ref<Image> sky_image;
	bool update_pending = false;
	bool regenerate_pending = false;
	bool first_update = true;
	// Set by a worker whose result the message queue refused: no hand-back will come, so
	// the next update joins it instead of waiting for one.
	std::atomic<bool> worker_result_lost{ false };

	void _queue_sky_update();
	// The parameters of the render that starts now; the pending update is taken by it.
	Parameters _begin_render();
	void _start_worker();
	void _upload_sky_image();
	static void _worker_main(void *p_sky);

protected:
	static void register_methods();

public:
	void _update_sky();
	void _thread_done(const Ref<Image> &p_image);

	void set_sky_top_color(const Color &p_color);
	Color get_sky_top_color() const { return parameters.sky_top_color; }
	void set_sky_horizon_color(const Color &p_color);
	Color get_sky_horizon_color() const { return parameters.sky_horizon_color; }
	void set_sky_curve(float p_curve);
	float get_sky_curve() const { return parameters.sky_curve; }
	void set_sky_energy(float p_energy);
	float get_sky_energy() const { return parameters.sky_energy; }

	void set_ground_bottom_color(const Color &p_color);
	Color get_ground_bottom_color() const { return parameters.ground_bottom_color; }
	void set_ground_horizon_color(const Color &p_color);
	Color get_ground_horizon_color() const { return parameters.ground_horizon_color; }
	void set_ground_curve(float p_curve);
	float get_ground_curve() const { return parameters.ground_curve; }
	void set_ground_energy(float p_energy);
	float get_ground_energy() const { return parameters.ground_energy; }

	void set_sun_color(const Color &p_color);
	Color get_sun_color() const { return parameters.sun_color; }
	void set_sun_latitude(float p_angle);
	float get_sun_latitude() const { return parameters.sun_latitude; }
	void set_sun_longitude(float p_angle);
	float get_sun_longitude() const { return parameters.sun_longitude; }
	void set_sun_angle_min(float p_angle);
	float get_sun_angle_min() const { return parameters.sun_angle_min; }
	void set_sun_angle_max(float p_angle);
	float get_sun_angle_max() const { return parameters.sun_angle_max; }
	void set_sun_curve(float p_curve);
	float get_sun_curve() const { return parameters.sun_curve; }
	void set_sun_energy(float p_energy);
	float get_sun_energy() const { return parameters.sun_energy; }

	void set_texture_size(TextureSize p_size);
	TextureSize get_texture_size() const { return parameters.texture_size; }

	// The last image rendered; null until the first render.
	Ref<Image> get_sky_image() const { return sky_image; }
	bool is_update_pending() const { return update_pending; }

	void update_radiance() override;
	RID get_rid() const override { return sky_rid; }

	ProceduralSky();
	~ProceduralSky() override;
};

#endif // ZARVO_SKY_H
