nine
