#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes the rulesets that tst_nftablesrules reads, as nftables itself
# gives them: each layout is loaded into a network namespace of this
# script's own, which also has the interfaces tool0 and tool1 that rules
# may name, and read back with "nft -j list ruleset" into LAYOUT.json. The
# iptables layouts (*.iptables, loaded with iptables-nft-restore as ufw,
# Docker and iptables-nft load them) are also written as "nft -a list
# ruleset" prints them (LAYOUT.nft): the text, tied to the JSON by the rules'
# handles, says what the iptables extensions in them test, which the JSON
# only names. A variant is a layout with one sed expression applied first.
# Needs root, nft and iptables-nft-restore (Debian's nftables and iptables).
# Usage: tests/data/nftables/regenerate.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ns=nftables-fixtures-$$
trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
ip netns add "$ns"
ip -n "$ns" link add tool0 type veth peer name tool1
ip -n "$ns" link set tool0 up
ip -n "$ns" link set tool1 up

# make NAME SOURCE [SED]: NAME.json (and NAME.nft for an iptables SOURCE).
make() {
    local name=$1 source=$2 edit=${3:-}
    ip netns exec "$ns" nft flush ruleset
    sed -e "$edit" "$here/$source" > "$here/.loading"
    case $source in
    *.iptables)
        ip netns exec "$ns" iptables-nft-restore < "$here/.loading"
        {
            echo "# Made by regenerate.sh from $source${edit:+ with sed '$edit'}: what"
            echo "# nftables holds once iptables-nft-restore has loaded it."
            ip netns exec "$ns" nft -a list ruleset 2>/dev/null
        } > "$here/$name.nft" ;;
    *.nft)
        ip netns exec "$ns" nft -f "$here/.loading" ;;
    esac
    rm -f "$here/.loading"
    ip netns exec "$ns" nft -j list ruleset 2>/dev/null | python3 -c '
import json, sys
json.dump(json.load(sys.stdin), sys.stdout, indent=1)
print()' > "$here/$name.json"
}

make jump jump.nft
make goto goto.nft
make goto-as-jump goto.nft 's/goto services/jump services/'
make return return.nft
make priorities priorities.nft
make sets sets.nft
make group group.nft
make ingress ingress.nft
make outgoing outgoing.nft
make firewalld firewalld.nft
make firewalld-open firewalld.nft \
    's/^\t\ttcp dport 22 ct state { new, untracked } accept$/&\n\t\tudp dport 8003 ct state { new, untracked } accept/'
make ufw ufw.iptables
make ufw-deny ufw.iptables \
    's/^-A ufw-user-input -p tcp -m tcp --dport 22 -j ACCEPT$/&\n-A ufw-user-input -p udp -m udp --dport 8003 -j DROP/'
make ufw-allow ufw.iptables \
    's/^-A ufw-user-input -p tcp -m tcp --dport 22 -j ACCEPT$/&\n-A ufw-user-input -p udp -m udp --dport 8003 -j ACCEPT/'
make docker docker.iptables
make docker-publishing docker.iptables \
    's/^-A DOCKER -i docker0 -j RETURN$/&\n-A DOCKER ! -i docker0 -p udp -m udp --dport 8003 -j DNAT --to-destination 172.17.0.2:8003/'
make iptables iptables.iptables
