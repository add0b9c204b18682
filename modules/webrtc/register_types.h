#ifndef ZARVO_WEBRTC_REGISTER_TYPES_H
#define ZARVO_WEBRTC_REGISTER_TYPES_H

// Registers the WebRTC classes and installs the native bridge as the peer connection
// made by name. The buffer setting is defined by the module registration before this.
void register_webrtc_classes();

#endif // ZARVO_WEBRTC_REGISTER_TYPES_H
