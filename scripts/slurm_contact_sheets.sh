#!/usr/bin/env bash
# One task of a Slurm job array of contact sheets: the task takes its shard of the list.
#
#   sbatch --array=0-9 scripts/slurm_contact_sheets.sh LIST OUTPUT_PATTERN REPORT [OPTION...]
#
# LIST has one input a line (path or URL); OUTPUT_PATTERN names each sheet ('{stem}', '{name}',
# '{dir}'), on a file system every node sees, as REPORT (JSON Lines, one per input, appended
# by every task). Give --skip-existing to resubmit after a failure: finished sheets are skipped.
# The task exits with the renderer's code: 0 done or skipped, 3 an input that can never
# succeed, 4 worth a retry (see the README's table). $VELMORANDASTINE names the program.
#SBATCH --job-name=contact-sheets
#SBATCH --cpus-per-task=1
set -euo pipefail
list=$1 pattern=$2 report=$3
shift 3
exec "${VELMORANDASTINE:-velmorandastine}" --from "$list" -o "$pattern" --report "$report" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" -q "$@"
