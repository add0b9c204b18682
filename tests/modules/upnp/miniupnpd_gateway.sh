#!/bin/sh
# A miniupnpd gateway in a network namespace of its own, joined to the caller's (private)
# namespace by a veth pair: LAN 192.168.77.0/24 (the caller is .2, the gateway .1), and an
# external side with the public address 1.2.3.4 on a second veth pair. Its rules go to the
# nftables table "zupnp" of the gateway namespace.
#
# miniupnpd_gateway.sh start NAME DIR   (DIR receives the configuration and the log)
# miniupnpd_gateway.sh stop NAME
set -e
NS="$2"
case "$1" in
start)
	DIR="$3"
	ip netns add "$NS"
	ip link add veth0 type veth peer name veth1 netns "$NS"
	ip addr add 192.168.77.2/24 dev veth0
	ip link set veth0 up
	ip route add default via 192.168.77.1
	ip netns exec "$NS" sh -e -c '
		ip link set lo up
		ip addr add 192.168.77.1/24 dev veth1
		ip link set veth1 up
		ip link add ext0 type veth peer name ext1
		ip link set ext1 up
		ip addr add 1.2.3.4/24 dev ext0
		ip link set ext0 up
		ip route add default dev ext0
		nft -f - <<NFT
table inet zupnp {
	chain forward { type filter hook forward priority 0; policy accept; jump forward_miniupnpd; }
	chain forward_miniupnpd { }
	chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
	chain prerouting_miniupnpd { }
	chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; }
	chain postrouting_miniupnpd { }
}
NFT
	'
	cat > "$DIR/miniupnpd.conf" <<CONF
ext_ifname=ext0
listening_ip=veth1
http_port=5555
enable_natpmp=no
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
upnp_table_name=zupnp
upnp_nat_table_name=zupnp
upnp_forward_chain=forward_miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
	ip netns exec "$NS" timeout 60 miniupnpd -f "$DIR/miniupnpd.conf" -d > "$DIR/miniupnpd.log" 2>&1 &
	# Up to 20 s: a loaded machine starts it slowly.
	for i in $(seq 200); do
		grep -q "HTTP listening" "$DIR/miniupnpd.log" 2>/dev/null && exit 0
		sleep 0.1
	done
	exit 1
	;;
stop)
	ip netns pids "$NS" | xargs -r kill
	ip netns del "$NS"
	;;
esac
