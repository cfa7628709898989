#!/usr/bin/env bash
# Opens and closes the hosted editors over and over on a busy machine, the
# way CI runs them: the LV2 and the VST3 case in two processes side by side,
# with two busy loops taking the cores. Any crash fails the run.
#   tests/plugincheck/stress_editor.sh BUILD_DIR [ROUNDS]
set -u
build_dir=${1:?build folder}
rounds=${2:-40}
check="$build_dir/tests/tonlark_plugin_check"
[ -x "$check" ] || { echo "no plug-in check at $check" >&2; exit 2; }

yes >/dev/null & busy1=$!
yes >/dev/null & busy2=$!
trap 'kill $busy1 $busy2 2>/dev/null' EXIT

failures=0
for ((round = 1; round <= rounds; ++round)); do
    xvfb-run -a -s "-screen 0 1280x1024x24" "$check" --gtest_filter='*EditorOpensAndClosesAgain/LV2' >/tmp/stress_lv2.$$ 2>&1 & lv2=$!
    xvfb-run -a -s "-screen 0 1280x1024x24" "$check" --gtest_filter='*EditorOpensAndClosesAgain/VST3' >/tmp/stress_vst3.$$ 2>&1 & vst3=$!
    wait $lv2; lv2_status=$?
    wait $vst3; vst3_status=$?
    if ((lv2_status != 0 || vst3_status != 0)); then
        ((++failures))
        echo "round $round: LV2 exit $lv2_status, VST3 exit $vst3_status"
        tail -5 /tmp/stress_lv2.$$ /tmp/stress_vst3.$$
    fi
done
rm -f /tmp/stress_lv2.$$ /tmp/stress_vst3.$$
echo "$((rounds - failures)) of $rounds rounds passed in both formats"
((failures == 0))
