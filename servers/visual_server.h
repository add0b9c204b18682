#ifndef ZARVO_VISUAL_SERVER_H
#define ZARVO_VISUAL_SERVER_H

// The visual server interface. So far only what the platform's start-up and shut-down
// call exists; the drawing interface comes with the visual server itself.
class VisualServer {
	static VisualServer *singleton;

public:
	static VisualServer *get_singleton() { return singleton; }

	virtual void init() = 0;
	virtual void finish() = 0;

	VisualServer();
	virtual ~VisualServer();
	VisualServer(const VisualServer &) = delete;
	VisualServer &operator=(const VisualServer &) = delete;
};

#endif // ZARVO_VISUAL_SERVER_H
