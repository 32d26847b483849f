Dim declared
