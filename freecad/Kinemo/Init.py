# Kinemo's CAD side: nothing runs headless unless a script starts it (kinemo_headless.serve),
# so that freecadcmd used for other work never registers.
