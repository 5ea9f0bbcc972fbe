# What the whole-process benchmarks share (sourced): the account files they
# run on and how they read and print bench/tools/alternate_runs' figures.

# make_file ACCOUNTS FILE: an account file of ACCOUNTS accounts of 20 keys
# each ("user0000001" ...; about 500 bytes an account), flushed to the disk.
make_file() {
  awk -v n="$1" 'BEGIN {
    for (i = 1; i <= n; i++) {
      printf "[USER=user%07d]\r\n", i
      printf "Password=$y$j9T$Qm9vYmFyYmF6cXV4$%043d\r\n", i
      printf "Enable=YES\r\nGroup=group%03d\r\nHomeDir=D:\\ftp\\home\\user%07d\r\n", i % 100, i
      printf "LoginMesFile=D:\\ftp\\messages\\welcome.txt\r\nHideHidden=NO\r\nRelPaths=YES\r\n"
      printf "AlwaysAllowLogin=NO\r\nOneLoginPerIP=NO\r\nRatiosEnable=NO\r\nRatios=\r\nRatioUp=1\r\nRatioDown=3\r\n"
      printf "RatiosCredit=0\r\nQuotaEnable=YES\r\nQuotaMaxCurrent=%d\r\n", i * 10
      printf "Access1=D:\\ftp\\home\\user%07d,RWMLCD\r\nAccess2=D:\\ftp\\pub,RL\r\nAccess3=D:\\ftp\\incoming,WL\r\n", i
      printf "Access4=D:\\ftp\\shared\\group%03d,RL\r\n", i % 100
    }
  }' >"$2"
  sync "$2"
}

# Fields of an alternate_runs line: "NAME wall W ms (Rx)  cpu C ms (Rx)  peak RSS K KiB".
declare -A wall cpu rss
# read_times KEY TIMES: reads the file TIMES into wall, cpu and rss as NAME.KEY.
read_times() {
  while read -r name _ w _ _ _ c _ _ _ _ k _; do
    wall[$name.$1]=$w
    cpu[$name.$1]=$c
    rss[$name.$1]=$k
  done <"$2"
}

# print_times KEY SIZE FLOOR NAME...: the table of those runs, beside the run FLOOR's.
print_times() {
  local key=$1 size=$2 floor=$3 name
  shift 3
  printf '%-10s %10s %8s %10s %8s %12s %12s\n' run "wall ms" "x $floor" "cpu ms" "x $floor" "peak RSS MB" "x file size"
  for name in "$@"; do
    awk -v name="$name" -v w="${wall[$name.$key]}" -v cw="${wall[$floor.$key]}" -v c="${cpu[$name.$key]}" \
      -v cc="${cpu[$floor.$key]}" -v kib="${rss[$name.$key]}" -v size="$size" \
      'BEGIN { printf "%-10s %10.1f %8.2f %10.1f %8.2f %12.1f %12.3f\n", name, w, w / cw, c, c / cc, kib / 1024, kib * 1024 / size }'
  done
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# print_growth SMALL LARGE SMALL_BYTES LARGE_BYTES NAME...: how much each run grew between two sizes.
print_growth() {
  local small=$1 large=$2 name
  echo
  echo "growth from $small to $large accounts (file: $(awk -v a="$4" -v b="$3" 'BEGIN { printf "%.2f", a / b }')x):"
  printf '%-10s %10s %10s %12s\n' run "wall" "cpu" "peak RSS"
  shift 4
  for name in "$@"; do
    awk -v name="$name" -v w1="${wall[$name.$small]}" -v w2="${wall[$name.$large]}" -v c1="${cpu[$name.$small]}" \
      -v c2="${cpu[$name.$large]}" -v r1="${rss[$name.$small]}" -v r2="${rss[$name.$large]}" \
      'BEGIN { printf "%-10s %9.2fx %9.2fx %11.2fx\n", name, w2 / w1, c2 / c1, r2 / r1 }'
  done
}
